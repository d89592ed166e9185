/*
 * Lays out the match header and drives a round through two animations: the banner ends in
 * callbackSetPlay, which opens play, and the win digit ends in GameScene::nextGame. setData must
 * run first, since the calls that change the header return early without its nodes. Each of the
 * two animations remembers the match generation at its start and compares it at its end, so a late
 * completion cannot act on a newer match. deletePlayerInfo returns the same nodes to their blank
 * look for the next match.
 */
#include "match/PlayerView.h"

#include <cmath>
#include <cstdio>

#include "engine/Action.h"
#include "engine/FileUtils.h"
#include "match/MatchEffects.h"
#include "scene/GameScene.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

// 48 bytes hold the names made here: the longest format with an 11-character int gives 28
// characters.
std::string numbered(const char* format, int n) {
    char name[48];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

ui::Text* headerText(Node* parent, Vec2 anchor, Vec2 at, TextHAlignment align, float areaWidth) {
    ui::Text* t = ui::Text::create("", "", 22);
    t->setTextColor(Color4B::WHITE);
    t->setTextHorizontalAlignment(align);
    t->setTextVerticalAlignment(TextVAlignment::Center);
    // Width 0 leaves the text free to grow from its anchor; a fixed width gives the alignment an
    // area to work within.
    if (areaWidth > 0) t->setTextAreaSize(Size(areaWidth, 0));
    t->setAnchorPoint(anchor);
    t->setPosition(at);
    parent->addChild(t);
    return t;
}

// A win digit sits with its centre at its corner plus half its size.
Sprite* winDigit(Node* parent, const char* frame, float x) {
    Sprite* s = uikit::frameSprite(frame);
    // With the centre as anchor, the pop swells evenly on all sides. A digit 40 px wide at x 123
    // gets its centre at 143.
    const Size& size = s->getContentSize();
    s->setAnchorPoint(Vec2(0.5f, 0.5f));
    s->setPosition(x + size.width / 2, 1079 + size.height / 2);
    parent->addChild(s);
    return s;
}

void resetEmphasis(Sprite* s, const std::string& frame) {
    // Stopping comes first, so that the cancelled sequence cannot run its completion. It may have
    // been caught at scale 1.3 or opacity 0, hence both are restored.
    s->stopAllActions();
    s->setScale(1.0f);
    s->setOpacity(255);
    s->setSpriteFrame(frame);
}

}  // namespace

PlayerView* PlayerView::createView() {
    auto* v = new PlayerView();
    return engine::autoreleasedOrNull(v, v->init());
}

void PlayerView::setData() {
    turnLight = uikit::placedFrame(this, "Light_green.png", Vec2::ZERO, Vec2(0, 0));
    p1Background = uikit::placedFrame(this, "Player_bg_left.png", Vec2::ZERO, Vec2(0, 1171));
    p1Slot = uikit::placedFrame(this, "Player_slot_green.png", Vec2::ZERO, Vec2(0, 1171));
    p1Flag = Sprite::create();
    p1Flag->setAnchorPoint(Vec2::ZERO);
    p1Flag->setPosition(20, 1163);
    p1Flag->setScale(0.5625f);
    addChild(p1Flag);
    p1LevelText = headerText(this, Vec2::ZERO, Vec2(109, 1200), TextHAlignment::Left, 132);
    p1NickText = headerText(this, Vec2::ZERO, Vec2(109, 1175), TextHAlignment::Left, 0);

    p2Background = uikit::placedFrame(this, "Player_bg_right.png", Vec2::ZERO, Vec2(0, 1171));
    p2Slot = uikit::placedFrame(this, "Player_slot_pink.png", Vec2::ZERO, Vec2(0, 1171));
    p2Flag = Sprite::create();
    p2Flag->setAnchorPoint(Vec2::ZERO);
    p2Flag->setPosition(664, 1163);
    p2Flag->setScale(0.5625f);
    addChild(p2Flag);
    p2LevelText = headerText(this, Vec2::ZERO, Vec2(481, 1200), TextHAlignment::Right, 132);
    // Grows leftwards from the right edge of the opponent's slot.
    p2NickText = headerText(this, Vec2(1, 0), Vec2(613, 1175), TextHAlignment::Right, 0);

    p1WinDigit = winDigit(this, "Green_number_0.png", 123);
    p2WinDigit = winDigit(this, "Pink_number_0.png", 551);

    // The banner turns about a point 55 px above its bottom edge.
    roundBanner = uikit::frameSprite("Round_1.png");
    // A frame 220 px high gives an anchor of 55 / 220 = 0.25, and its bottom edge lies at 1121 -
    // 55 = 1066. A height of 0 would divide by zero, so it falls back to the middle.
    float h = roundBanner->getContentSize().height;
    roundBanner->setAnchorPoint(Vec2(0.5f, h > 0 ? 55 / h : 0.5f));
    roundBanner->setPosition(360, 1121);
    addChild(roundBanner);
}

void PlayerView::fillSide(ui::Text* level, ui::Text* nick, Sprite* flag, const std::string& nickname,
                          int levelValue, const std::string& countryCode) {
    if (!level) return;  // not built
    level->setString(numbered("Lv.%d", levelValue));
    nick->setString(nickname);
    std::string path = uikit::flagPath(countryCode);
    if (!path.empty() && FileUtils::getInstance()->isFileExist(path)) {
        flag->setTexture(path);
        flag->setVisible(true);
    } else {
        // Hidden, so that the flag of an earlier player does not stay beside the new name.
        flag->setVisible(false);
    }
}

void PlayerView::setPlayer1(const std::string& nickname, int level, const std::string& countryCode,
                            const std::string&) {
    fillSide(p1LevelText, p1NickText, p1Flag, nickname, level, countryCode);
}

void PlayerView::setPlayer2(const std::string& nickname, int level, const std::string& countryCode,
                            const std::string&) {
    fillSide(p2LevelText, p2NickText, p2Flag, nickname, level, countryCode);
}

void PlayerView::deletePlayerInfo() {
    if (!roundBanner) return;
    for (ui::Text* t : {p1LevelText, p1NickText, p2LevelText, p2NickText}) t->setString("");
    p1Flag->setVisible(false);
    p2Flag->setVisible(false);
    // A banner or digit still animating belongs to the match that is being cleared.
    resetEmphasis(p1WinDigit, "Green_number_0.png");
    resetEmphasis(p2WinDigit, "Pink_number_0.png");
    resetEmphasis(roundBanner, "Round_1.png");
    turnLight->setSpriteFrame("Light_green.png");
}

void PlayerView::setRoundCount(int round) {
    if (!roundBanner) return;
    roundBanner->setSpriteFrame(numbered("Round_%d.png", round));
    int generation = GS ? GS->currentMatchGeneration() : 0;
    roundBanner->runAction(matchfx::popAndBlink([this, generation] {
        if (GS && GS->isCurrentMatch(generation)) callbackSetPlay();
    }));
}

void PlayerView::callbackSetPlay() {
    if (!GS) return;
    // Adds one whatever round the banner showed, so a banner must complete just once for a round;
    // its picture number and roundCount are separate.
    GS->roundCount += 1;
    GS->gameActive = true;
}

void PlayerView::setTurn(int side) {
    if (!turnLight || (side != 1 && side != 2)) return;
    turnLight->setSpriteFrame(side == 1 ? "Light_green.png" : "Light_pink.png");
}

void PlayerView::setWinCount(int side, int wins, float delay) {
    if (!p1WinDigit) return;
    bool own = side == 1;
    winFrameName = numbered(own ? "Green_number_%d.png" : "Pink_number_%d.png", wins);
    Sprite* digit = own ? p1WinDigit : p2WinDigit;
    // Written this way round so that NaN, which fails the comparison, also becomes 0.
    if (!(delay > 0)) delay = 0;
    // The name is this call's own: a second call inside the delay cannot change what this one shows.
    std::string frame = winFrameName;
    int generation = GS ? GS->currentMatchGeneration() : 0;
    // With a delay of 0.5 the old figure stays until 0.5 s, the new one then pops, and nextGame
    // runs at 1.6 s. The frame changes before the pop, so the emphasis falls on the new figure.
    digit->runAction(Sequence::create(DelayTime::create(delay),
                                      CallFunc::create([digit, frame] { digit->setSpriteFrame(frame); }),
                                      matchfx::popAndBlink([generation] {
                                          if (GS && GS->isCurrentMatch(generation)) GS->nextGame();
                                      })));
}

void PlayerView::p1WinCountCallback(Ref*) {
    // winFrameName is empty until the first setWinCount and carries the colour of the latest
    // call's side, so the callback to use is the one for that same side.
    if (p1WinDigit && !winFrameName.empty()) p1WinDigit->setSpriteFrame(winFrameName);
}

void PlayerView::p2WinCountCallback(Ref*) {
    if (p2WinDigit && !winFrameName.empty()) p2WinDigit->setSpriteFrame(winFrameName);
}
