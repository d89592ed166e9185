// A player card of the matchmaking and result screens: portrait frame, default avatar, flag, level
// and nickname. The local player's card (side 10, blue) is filled at once; the opponent's (any other
// side, red) says "Searching for opponents" until setInfo fills it.
//
// Not built yet: every body says so in the log.
#pragma once

#include <string>

#include "engine/Node.h"

class UserInfoView : public engine::Node {
  public:
    static UserInfoView* createView();
    const char* getDescription() const override { return "UserInfoView"; }
    // side 10: the local player's card from the values given; any other side: the opponent's waiting
    // card (the values are not read). extra is never read.
    void setData(int side, const std::string& nickname, int level, const std::string& countryCode,
                 const std::string& extra);
    // Fills an opponent card.
    void setInfo(const std::string& nickname, int level, const std::string& countryCode,
                 const std::string& extra);
    void setNickName(const std::string& nickname);
};
