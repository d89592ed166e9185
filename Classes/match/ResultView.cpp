/*
 * Builds the screen shown after a match, plays the prize animation and carries the local side of a
 * rematch. setData lays out the widgets, starts actionPrize and schedules showRematchBtn; from
 * then on touchEvent decides what happens. Against the bot it pays, replays the stakes and
 * restarts through rematchBot; online it sends a request or a start, and the restart comes through
 * rematchPlayer. The match state these steps share (stake, balances, who asked, who left) lives in
 * GS, and the methods do nothing when GS is null.
 */
#include "match/ResultView.h"

#include <string>

#include "engine/Action.h"
#include "engine/Audio.h"
#include "lobby/HomeView.h"
#include "match/MatchEffects.h"
#include "match/UserInfoView.h"
#include "net/Message.h"
#include "scene/GameScene.h"
#include "ui/CustomButton.h"
#include "ui/NumberSprite.h"
#include "ui/PopupView.h"
#include "ui/UiKit.h"

using namespace engine;
using TexType = ui::Widget::TextureResType;

namespace {

// touchEvent tells the two buttons apart by these tags alone, so they must differ.
constexpr int kTagRematch = 10;
constexpr int kTagBack = 20;

// The reasons a rematch is impossible, as the notices show them.
constexpr const char* kNoCoinText = "코인이 부족하여 리매치를 할수 없습니다.";
constexpr const char* kNoEnergyText = "에너지가 부족하여 리매치를 할수 없습니다.";
constexpr const char* kNoKnifeText = "칼이 부족하여 리매치를 할수 없습니다.";
constexpr const char* kOpponentLeftText = "상대방이 퇴장 했습니다.";

// The coins of the pot flying to the winner's card.
const matchfx::CoinStream kPileToWinner[2][2] = {
    {{{345, 350}, {345, 350}, {180, 460}, {120, 580}, 1.0f},    // won, A
     {{355, 350}, {355, 350}, {220, 460}, {160, 580}, 1.1f}},   // won, B
    {{{365, 350}, {365, 350}, {500, 460}, {560, 580}, 1.0f},    // lost, A
     {{375, 350}, {375, 350}, {540, 460}, {600, 580}, 1.1f}}};  // lost, B

void leaveResult(GameScene& s, int) {
    s.leaveMatch(ScreenResult, GameScene::LeaveBy::BackKey);
}

// PLIST makes frame the name of a frame in a loaded sprite sheet, not a file path. No z order is
// given, so later children are drawn over earlier ones.
ui::ImageView* image(Node* parent, const std::string& frame, Vec2 anchor, Vec2 at) {
    ui::ImageView* v = ui::ImageView::create(frame, TexType::PLIST);
    v->setAnchorPoint(anchor);
    v->setPosition(at);
    parent->addChild(v);
    return v;
}

Sprite* sprite(Node* parent, const std::string& frame, Vec2 anchor, Vec2 at) {
    Sprite* s = uikit::frameSprite(frame);
    s->setAnchorPoint(anchor);
    s->setPosition(at);
    parent->addChild(s);
    return s;
}

NumberSprite* number(Node* parent, int style, uint32_t value, Vec2 anchor, Vec2 at) {
    NumberSprite* n = NumberSprite::createSprite();
    n->setData(style, 2, value, true);
    n->setAnchorPoint(anchor);
    n->setPosition(at);
    parent->addChild(n);
    return n;
}

// Number sprites take unsigned values: without this clamp -5 would be drawn as 4294967291 instead
// of 0.
uint32_t nonNegative(int v) {
    return v > 0 ? static_cast<uint32_t>(v) : 0;
}

}  // namespace

void ResultView::registerScreens(ScreenClosers& closers) {
    closers.onClose(ScreenResult, leaveResult);
}

// The screen is recorded only when init succeeded, so a failed creation leaves no entry without a
// view. The node stays empty until setData runs.
ResultView* ResultView::createView() {
    auto* v = new ResultView();
    ResultView* made = engine::autoreleasedOrNull(v, v->init());
    if (made && GS) GS->placeMatchScreen(ScreenResult);
    return made;
}

// Meant to run once per view: each call adds a new set of children and overwrites the pointers to
// the old ones. The order of the blocks is also the drawing order, so moving one changes what
// covers what.
void ResultView::setData(int channel, int pot, int result) {
    if (!GS) return;
    bool won = result == 1;
    bool battle = matchfx::inBattle();
    rematchPressed = false;
    setContentSize(Size(720, 1280));

    resultBackground = image(this, "result_bg.png", Vec2(0.5f, 0), Vec2(360, 0));
    channelImage = image(this, "channel_" + std::to_string(channel) + ".png", Vec2(0.5f, 0), Vec2(360, 950));
    centerEffect = image(this, "result_center_effect.png", Vec2(0.5f, 0), Vec2(360, 0));
    // The frame starts 30 to the left of the winner's card: 34 - 30 = 4 for the own card, 471 - 30
    // = 441 for the opponent's.
    winnerFrame = image(this, "winner_bg.png", Vec2::ZERO, Vec2(won ? 4 : 441, 651));
    // The loser's knife first, so the winner's lies on top.
    auto blue = [this] {
        // The two knives' horizontal anchors mirror each other: 0.301370 + 0.698630 = 1.
        blueKnife = sprite(this, "Knife_Blue.png", Vec2(0.301370f, 0.293706f), Vec2(332, 724));
    };
    auto red = [this] {
        redKnife = sprite(this, "Knife_Red.png", Vec2(0.698630f, 0.293706f), Vec2(390, 724));
    };
    if (won) {
        red();
        blue();
    } else {
        blue();
        red();
    }
    ownCard = UserInfoView::createView();
    ownCard->setData(UserInfoView::kOwnSide, GS->myNickname, GS->userLevel, GS->countryCode, "");
    ownCard->setAnchorPoint(Vec2::ZERO);
    ownCard->setPosition(34, 623);
    addChild(ownCard);
    opponentCard = UserInfoView::createView();
    // Any side other than kOwnSide builds the waiting card; setInfo then replaces its placeholder
    // text at once.
    opponentCard->setData(20, "", 0, "", "");
    opponentCard->setInfo(GS->opponentNick, GS->opponentLevel, GS->opponentCountry, "");
    opponentCard->setAnchorPoint(Vec2::ZERO);
    opponentCard->setPosition(471, 623);
    addChild(opponentCard);

    // The two modes build different widgets, and the members of the other mode stay null.
    // actionPrize and actionPrize2 rely on this: a null potCounter means practice.
    if (battle) {
        ownCoinNumber = number(this, NumberStake, 0, Vec2(0.5f, 0), Vec2(140, 580));
        opponentCoinNumber = number(this, NumberStake, 0, Vec2(0.5f, 0), Vec2(580, 580));
        // All six bundles share one position, and coin_bundle_6, added last, lies on top. The
        // start times in the prize animations follow this order.
        for (int k = 0; k < 6; ++k)
            coinBundles[k] =
                sprite(this, "coin_bundle_" + std::to_string(k + 1) + ".png", Vec2::ZERO, Vec2(291, 326));
        // With a pot figure 200 wide, for example, the counter's right edge lands at 360 + 100 =
        // 460.
        potNumber = number(this, NumberPrize, nonNegative(pot), Vec2(0.5f, 0), Vec2(360, 194));
        // Its right edge meets the pot's, so it covers the pot figure while it counts down.
        potCounter = number(this, NumberChannelReward, nonNegative(pot), Vec2(1, 0),
                            Vec2(360 + potNumber->getContentSize().width / 2, 194));
    } else {
        practiceText = sprite(this, "practice_text.png", Vec2::ZERO, Vec2(0, 0));
        practiceLight = sprite(this, "practice_img_light.png", Vec2::ZERO, Vec2(0, 0));
        noRewardText = sprite(this, "Matching_text_noreward.png", Vec2::ZERO, Vec2(0, 400));
        noRewardText->setVisible(false);
        potNumber = number(this, NumberPrize, 0, Vec2(0.5f, 0), Vec2(360, 194));
    }
    matchingLight = image(this, "Matching_light.png", Vec2(0.5f, 0), Vec2(360, 0));
    rewardTitle = image(this, "Ch_Reward_text.png", Vec2(0.5f, 0), Vec2(360, 0));
    // One handler serves both buttons; touchEvent sorts them out by tag.
    auto handler = [this](Ref* s, ui::Widget::TouchEventType t) { touchEvent(s, t); };
    btnBack = CustomButton::createFrameButton("Btn_Back.png", Vec2(0.5f, 0.5f), Vec2(47, 1108), kTagBack,
                                              handler, this);
    btnBack->setVisible(false);
    infoBackground = image(this, "rematch_info_bg.png", Vec2(0.5f, 0), Vec2(360, 0));
    infoBackground->setVisible(false);
    infoText = ui::Text::create("", "", 24);
    infoText->setTextColor(Color4B::WHITE);
    infoText->setTextHorizontalAlignment(TextHAlignment::Center);
    infoText->setTextVerticalAlignment(TextVAlignment::Center);
    infoText->setAnchorPoint(Vec2(0.5f, 0));
    infoText->setPosition(360, 5);
    addChild(infoText);
    rematchButton = CustomButton::createFrameButton("btn_rematch.png", Vec2(0.5f, 0.5f), Vec2(237, 57),
                                                    kTagRematch, handler, this);
    rematchButton->setVisible(false);

    // Must come after the layout, since it animates the widgets created above and picks its mode
    // by which of them exist.
    actionPrize(result);
    SimpleAudio::getInstance()->playEffect("sound/winner.wav");
    scheduleOnce(&ResultView::showRematchBtn, 2.5f);
}

void ResultView::actionPrize(int result) {
    if (!GS) return;
    // Practice has no pot to hand over, so only the no-reward text is animated.
    if (!potCounter) {
        if (noRewardText) matchfx::blinkNoReward(noRewardText);
        return;
    }
    // Row 0 of kPileToWinner leads to the own card on the left, row 1 to the opponent's on the
    // right. The winner's number counts up while the pot counter runs down: a stake of 1000 goes 0
    // to 1000 on one and 1000 to 0 on the other.
    bool won = result == 1;
    // The pile empties from its top bundle down.
    static const float kBundleStarts[6] = {1.6f, 1.5f, 1.4f, 1.2f, 1.1f, 1.0f};
    matchfx::fadeBundles(coinBundles, kBundleStarts, 0);
    for (const matchfx::CoinStream& s : kPileToWinner[won ? 0 : 1]) matchfx::flyCoins(this, s);
    float pot = static_cast<float>(nonNegative(GS->stake));
    matchfx::runCounter(won ? ownCoinNumber : opponentCoinNumber, 0, pot);
    // Shown while it has something to count, gone once it reaches 0.
    matchfx::runCounter(potCounter, pot, 0, nullptr,
                        [](NumberSprite* n, uint32_t drawn) { n->setVisible(drawn >= 1); });
}

// Runs actionPrize backwards for the new stakes. With a stake of 1000 both players' numbers start
// at 500 and count down to 0 while the pot counter climbs from 0 to 1000.
void ResultView::actionPrize2() {
    if (!GS) return;
    if (!potCounter) {
        if (noRewardText) matchfx::blinkNoReward(noRewardText);
        return;
    }
    uint32_t each = nonNegative(GS->stake) / 2;
    ownCoinNumber->setData(each);
    opponentCoinNumber->setData(each);
    opponentCoinNumber->setVisible(true);
    // The bottom bundle has the earliest start and the top one the latest, so the pile builds
    // upwards.
    static const float kBundleStarts[6] = {1.4f, 1.5f, 1.6f, 1.8f, 1.9f, 2.0f};
    matchfx::fadeBundles(coinBundles, kBundleStarts, 255);
    for (const matchfx::CoinStream& s : matchfx::kStakeToPile) matchfx::flyCoins(this, s);
    matchfx::runCounter(ownCoinNumber, static_cast<float>(each), 0);
    matchfx::runCounter(opponentCoinNumber, static_cast<float>(each), 0);
    // actionPrize leaves the counter hidden once it reaches 0, so it has to be shown again as soon
    // as its value is above 0.
    matchfx::runCounter(potCounter, 0, static_cast<float>(nonNegative(GS->stake)), [](NumberSprite* n) {
        if (n->value > 0) n->setVisible(true);
    });
}

void ResultView::showInfo(const char* text) {
    infoBackground->setVisible(true);
    infoText->setString(text);
}

// Each check that fails writes its reason over the last, so the last one is what the player reads.
void ResultView::showRematchBtn(float) {
    // A null rematchButton means setData has not built the widgets yet.
    if (!GS || !rematchButton) return;
    bool battle = matchfx::inBattle();
    // These tests are the opposites of those in rematchAffordable and must change with them. In a
    // battle with a stake of 1000, 499 coins bring up the notice and 500 do not.
    if (battle ? GS->coin < GS->stake / 2 : GS->energy < GS->stake)
        showInfo(battle ? kNoCoinText : kNoEnergyText);
    if (HomeView::equippedKnife().usesLeft == 0) showInfo(kNoKnifeText);
    if (GS->opponentLeft) showInfo(kOpponentLeftText);
    // Both buttons appear even when a notice is up; touchEvent then refuses the rematch press.
    rematchButton->setVisible(true);
    btnBack->setVisible(true);
}

bool ResultView::rematchAffordable() {
    if (!GS) return false;
    bool balance = matchfx::inBattle() ? GS->coin >= GS->stake / 2 : GS->energy >= GS->stake;
    // Only 0 uses blocks the rematch; a negative count passes this test.
    return balance && HomeView::equippedKnife().usesLeft != 0 && !GS->opponentLeft;
}

// Charges without looking at the balance, so rematchAffordable has to be asked beforehand, as
// touchEvent does. The change is passed as a negative amount: a battle stake of 1000 gives -500
// coins, a practice stake of 3 gives -3 energy. The halving must match the one in
// rematchAffordable.
void ResultView::rematchFee() {
    if (!GS) return;
    if (matchfx::inBattle())
        GS->doGetChangeValue(ProcCoin, -(GS->stake / 2), GS->saveBlock.knifeIndex, StateEntryFee);
    else
        GS->doGetChangeValue(ProcEnergy, -GS->stake, GS->saveBlock.knifeIndex, StateEntryFee);
}

void ResultView::touchEvent(Ref* sender, ui::Widget::TouchEventType type) {
    auto* node = dynamic_cast<Node*>(sender);
    if (type != ui::Widget::TouchEventType::ENDED || !node || !GS) return;
    if (node->getTag() == kTagBack) {
        // Goes through the scene's key handler, so the button and the back key take the same path.
        GS->onKeyReleased(KeyCode::Back, nullptr);
        return;
    }
    // The conditions are checked again at the press, because the opponent may have left since the
    // buttons appeared.
    if (node->getTag() != kTagRematch || rematchPressed || !rematchAffordable()) return;
    // Set before anything is sent or paid, so a second press can neither repeat the request nor
    // charge twice.
    rematchPressed = true;
    GS->gameRematch();
    if (GS->playerNumber == 1) {
        if (!GS->botMode) {
            GS->rematchByP1 = true;
            GS->sendPlayerData(RelayRematchAsk, 0, 0, 0, 0);
            return;
        }
        // The bot has no answer to wait for, so the fee is taken at once. The back button is
        // hidden while the stakes fly.
        rematchFee();
        actionPrize2();
        btnBack->setVisible(false);
        // The action belongs to this node: removing the node with cleanup cancels it, so the
        // callback cannot run on a destroyed view.
        runAction(Sequence::create(DelayTime::create(3.0f), CallFunc::create([this] { rematchBot(); })));
        return;
    }
    GS->rematchByP2 = true;
    // Player 2 is first to ask here, so it sends a request and pays nothing yet.
    if (!GS->rematchByP1) {
        GS->sendPlayerData(RelayRematchAsk, 0, 0, 0, 0);
        return;
    }
    // Player 1 asked first: player 2 answers with the start (the scene's one way to give it) and
    // pays in rematchPlayer.
    GS->sendPlayer2RematchStart();
}

void ResultView::scheduleRematchPlayer() {
    if (_rematchPlayerPending || !GS) return;
    _rematchPlayerPending = true;
    // The generation is taken now and compared when the delay ends, so a restart agreed for this
    // match cannot run in a later one.
    int generation = GS->currentMatchGeneration();
    runAction(Sequence::create(DelayTime::create(3.0f), CallFunc::create([this, generation] {
                                   if (GS && GS->isCurrentMatch(generation)) rematchPlayer();
                               })));
}

void ResultView::rematchPlayer() {
    _rematchPlayerPending = false;
    if (!GS) return;
    // Player 1 has already paid by this point. For player 2 the check for a departed opponent
    // comes before the fee, so no fee is taken for a rematch that cannot start.
    if (GS->playerNumber != 1) {
        if (GS->opponentLeft) {
            GS->setPopup(PopupOpponentLeft);
            GS->opponentLeft = false;
            return;
        }
        rematchFee();
    }
    GS->gameInit();
    // The engine keeps this node alive until the frame is over.
    removeFromParentAndCleanup(true);
    GS->gameReady(0);
}

// Charges nothing, because touchEvent took the fee before the 3 s delay. Once the view has removed
// itself, only GS is used and no member of the view.
void ResultView::rematchBot() {
    if (!GS) return;
    removeFromParentAndCleanup(true);
    GS->gameInit();
    GS->botArmed = false;
    GS->gameReady(0);
}
