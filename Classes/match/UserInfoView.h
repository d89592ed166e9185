// A player card of the matchmaking and result screens: portrait frame, default avatar, flag, level
// and nickname. The local player's card (side 10, blue) is filled at once, and has a flag only when
// the country's flag file exists; the opponent's (any other side, red) says "Searching for
// opponents" in every language, with "." as its name and a hidden flag, until setInfo fills it.
#pragma once

#include <string>

#include "engine/Node.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"

class UserInfoView : public engine::Node {
  public:
    static constexpr int kOwnSide = 10;

    static UserInfoView* createView();
    const char* getDescription() const override { return "UserInfoView"; }
    // side 10: the local player's card from the values given; any other side: the opponent's waiting
    // card (the values are not read). extra is never read.
    void setData(int side, const std::string& nickname, int level, const std::string& countryCode,
                 const std::string& extra);
    // Fills an opponent card: level and nickname always; the flag only from a country code of two
    // or three ASCII letters whose flag file exists (else it stays hidden). extra is never read.
    void setInfo(const std::string& nickname, int level, const std::string& countryCode,
                 const std::string& extra);
    void setNickName(const std::string& nickname);

    engine::ui::ImageView* avatarImage = nullptr;
    engine::ui::ImageView* cardFrame = nullptr;
    // Null on an own card whose country has no flag file.
    engine::ui::ImageView* flagImage = nullptr;
    engine::ui::Text* levelText = nullptr;
    engine::ui::Text* nickText = nullptr;

  private:
    void addFlag(const std::string& path);
};
