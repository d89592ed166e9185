/*
 * Assembles a ranking row: the slot picture is the sprite itself, and the flag, place, score,
 * avatar and nickname become its children. createSprite loads the slot first and then calls the
 * add functions, which need just a parent and a position and so also work outside a row. The
 * optional ListPieces carries results from row to row: the first row fills in the sprite frames,
 * and each new flag path is noted in the map. Without it, each piece is looked up by name.
 */
#include "economy/RankItem.h"

#include <algorithm>
#include <climits>
#include <string>

#include "economy/RankInfo.h"
#include "engine/Label.h"
#include "engine/SpriteFrame.h"
#include "ui/NumberSprite.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

constexpr float kFlagScale = 0.78125f;
constexpr float kAvatarScale = 0.36f;
constexpr float kNicknameSize = 24;
constexpr float kNicknameWidth = 214;
// The avatar sits 2.88 points inside its frame at this scale.
constexpr float kAvatarInset = 2.88f;

// Alignment codes the number widget keeps: 1 grows right, 3 grows left.
constexpr int kAlignLeft = 1;
constexpr int kAlignRight = 3;

constexpr const char* kSlotFrame = "Ranking_user_slot.png";
constexpr const char* kAvatarFrame = "Main_Profile_Default.png";
constexpr const char* kAvatarBorderFrame = "Profile_Blue.png";

// A sprite of the picture looked up for the list, or of the named one as frameSprite makes it
// (an empty sprite, and the sheets' complaint, when they lack it).
Sprite* pieceSprite(SpriteFrame* looked, const char* name) {
    if (looked)
        if (Sprite* s = Sprite::createWithSpriteFrame(looked)) return s;
    return uikit::frameSprite(name);
}

}  // namespace

RankItem::~RankItem() = default;

RankItem* RankItem::createSprite(RankInfo* info, ListPieces* pieces) {
    if (!info) return nullptr;
    // The flag is set even when a frame was not found, so a null frame does not send each later
    // row through all three lookups again; the fallbacks by name deal with the one that is
    // lacking.
    if (pieces && !pieces->framesLookedUp) {
        SpriteFrameCache* frames = SpriteFrameCache::getInstance();
        pieces->slot = frames->getSpriteFrameByName(kSlotFrame);
        pieces->avatar = frames->getSpriteFrameByName(kAvatarFrame);
        pieces->avatarFrame = frames->getSpriteFrameByName(kAvatarBorderFrame);
        pieces->framesLookedUp = true;
    }
    auto* row = new RankItem();
    SpriteFrame* slot = pieces ? pieces->slot.get() : nullptr;
    if (!(slot ? row->initWithSpriteFrame(slot) : row->initWithSpriteFrameName(kSlotFrame))) {
        // The row is not in the autorelease pool yet, so it is deleted directly. After autorelease
        // a delete would leave the pool with a dangling pointer.
        delete row;
        return nullptr;
    }
    row->autorelease();

    addFlag(row, info->country, Vec2(12, 8), pieces ? &pieces->flags : nullptr);
    addPlace(row, info->rank, false, Vec2(72, 23));
    addPlace(row, info->score, true, Vec2(674, 23));
    addAvatar(row, Vec2(194, 2), pieces);
    addNickname(row, info->nickname, Vec2(261, 19));
    return row;
}

Sprite* RankItem::addFlag(Node* parent, const char* code, const Vec2& at, FlagFiles* flags) {
    Sprite* flag = nullptr;
    if (!flags) {
        flag = uikit::flagSprite(code ? code : "");
    } else {
        std::string path = uikit::flagPath(code ? code : "");
        if (path.empty()) return nullptr;
        auto known = flags->find(path);
        // The first row with a path lets flagSprite look for the file and notes the outcome. A
        // later row loads the path directly if it was found; if not, flag stays null and the
        // function returns below.
        if (known == flags->end()) {
            // code cannot be null here: a null code was turned into an empty one, which makes no
            // path and has already returned.
            flag = uikit::flagSprite(code);
            flags->emplace(path, flag != nullptr);
        } else if (known->second) {
            flag = Sprite::create(path);  // null, as flagSprite's, should the file be gone after all
        }
    }
    if (!flag) return nullptr;
    flag->setAnchorPoint(Vec2::ZERO);
    flag->setScale(kFlagScale);
    flag->setPosition(at);
    parent->addChild(flag);
    return flag;
}

Sprite* RankItem::addPlace(Node* parent, int64_t value, bool rightEdge, const Vec2& at) {
    if (value < 0) return nullptr;
    // A list draws two of these per row, up to a thousand rows: cells made as the digits need them.
    NumberSprite* n = NumberSprite::createSpriteWithCellsOnDemand();
    if (!n) return nullptr;
    // The 64-bit parameter lets the unsigned score pass the test for negatives: 3,000,000,000
    // arrives positive and is drawn as 2,147,483,647. As a 32-bit int it would turn negative and
    // vanish.
    auto shown = static_cast<uint32_t>(std::min<int64_t>(value, INT32_MAX));
    n->setData(NumberRanking, rightEdge ? kAlignRight : kAlignLeft, shown, true);
    // The anchor has to agree with the alignment: with rightEdge, x = 1 puts the number's right
    // end on `at`.
    n->setAnchorPoint(Vec2(rightEdge ? 1.0f : 0.0f, 0));
    n->setPosition(at);
    parent->addChild(n);
    return n;
}

void RankItem::addAvatar(Node* parent, const Vec2& at, const ListPieces* pieces) {
    Sprite* avatar = pieceSprite(pieces ? pieces->avatar.get() : nullptr, kAvatarFrame);
    avatar->setScale(kAvatarScale);
    avatar->setAnchorPoint(Vec2::ZERO);
    avatar->setPosition(at.x + kAvatarInset, at.y + kAvatarInset);
    parent->addChild(avatar);
    // Added after the avatar, so the border is drawn over the picture's edge.
    Sprite* frame = pieceSprite(pieces ? pieces->avatarFrame.get() : nullptr, kAvatarBorderFrame);
    frame->setScale(kAvatarScale);
    frame->setAnchorPoint(Vec2::ZERO);
    frame->setPosition(at);
    parent->addChild(frame);
}

void RankItem::addNickname(Node* parent, const char* nickname, const Vec2& at) {
    Label* label = Label::createWithSystemFont(nickname ? nickname : "", "", kNicknameSize);
    label->setHorizontalAlignment(TextHAlignment::Left);
    label->setTextColor(Color4B::WHITE);
    label->setAnchorPoint(Vec2::ZERO);
    label->setPosition(at);
    label->setWidth(kNicknameWidth);
    parent->addChild(label);
}
