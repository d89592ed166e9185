// One row of a ranking list, drawn on the row picture "Ranking_user_slot.png": the entry's country
// flag, its place, its avatar frame, its nickname and its score (its right edge on x 674).
// The row copies what it shows when it is made; the record may go afterwards.
//
// The pieces a row shares with the rankings screen's own block are here too, so that both draw a
// flag, a place, an avatar and a nickname the same way.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/Ref.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"

class RankInfo;

class RankItem : public engine::Sprite {
  public:
    // What the rows of one list have found out about flag files: by flag path, whether the file
    // exists. Shared by the rows of a list as it is built, so each country's file is looked for
    // once rather than once per row (the files do not come or go while a list is built).
    using FlagFiles = std::map<std::string, bool>;

    // What the rows of one list look up once and share while it is built: the flag files and the
    // pictures every row draws (the sprite sheets do not change while a list is built). A picture
    // the sheets lack is asked for again by each row, as a row built alone would.
    struct ListPieces {
        FlagFiles flags;
        engine::RefPtr<engine::SpriteFrame> slot, avatar, avatarFrame;
        bool framesLookedUp = false;
    };

    // A row for info; null when info is null or the row picture cannot be loaded. pieces, when
    // given, is shared with the other rows of the list being built.
    static RankItem* createSprite(RankInfo* info, ListPieces* pieces = nullptr);
    ~RankItem() override;
    const char* getDescription() const override { return "RankItem"; }

    // The flag of a country code at `at` (anchor (0, 0), scale 0.78125): the image file
    // "country/<code>.png" lower-cased, made only from a code of two or three ASCII letters. No
    // flag (null, nothing added) when the code makes no path or the file is missing. With flags,
    // a file already found missing is not looked for again, and one found present is loaded
    // without asking first whether it exists.
    static engine::Sprite* addFlag(engine::Node* parent, const char* code, const engine::Vec2& at,
                                   FlagFiles* flags = nullptr);
    // A place or a score in the rankings' digits with separators, from `at` to the right, or
    // with rightEdge to the left of it. A negative value means "not ranked" and draws nothing
    // (null); values above 2,147,483,647 are drawn as that, the most the digits can show.
    static engine::Sprite* addPlace(engine::Node* parent, int64_t value, bool rightEdge,
                                    const engine::Vec2& at);
    // The default avatar at scale 0.36 with its blue frame; `at` is the frame's corner. With
    // pieces, the pictures looked up for the list.
    static void addAvatar(engine::Node* parent, const engine::Vec2& at, const ListPieces* pieces = nullptr);
    // A nickname in white 24 pt, left-aligned in a text area 214 wide.
    static void addNickname(engine::Node* parent, const char* nickname, const engine::Vec2& at);

  private:
    RankItem() = default;
};
