/*
 * Builds the matchmaking screen, runs its two waiting timers, and plays the stake animation when
 * told that the opponent is known. setData must come first: it stores the channel and the stake in
 * the shared GameScene and creates the nodes the other methods use. Which nodes exist then tells a
 * battle from practice, so actionPrize tests a pointer instead of asking the lobby again, and
 * reads the stake back from GameScene. The back button sends the back key, so both share one path,
 * with pairedAlready refusing to leave while a paired match can still start.
 */
#include "match/MatchView.h"

#include <string>

#include "bridge/JniBridge.h"
#include "engine/Action.h"
#include "engine/Audio.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MatchEffects.h"
#include "match/UserInfoView.h"
#include "scene/GameScene.h"
#include "ui/CustomButton.h"
#include "ui/NumberSprite.h"
#include "ui/UiKit.h"

using namespace engine;
using TexType = ui::Widget::TextureResType;

namespace {

constexpr int kTagBack = 10;
constexpr int kSparkZ = 1000;
// The two anchors mirror each other (0.301370 + 0.698630 = 1), so the knives turn about matching
// points of their pictures.
const Vec2 kBlueKnifeAnchor(0.301370f, 0.293706f);
const Vec2 kRedKnifeAnchor(0.698630f, 0.293706f);
const Vec2 kKnifeAt[2] = {Vec2(332, 724), Vec2(390, 724)};  // blue, red
const Vec2 kSparkAt(317, 724);

void leaveMatchmaking(GameScene& s, int) {
    s.leaveMatch(ScreenMatching, GameScene::LeaveBy::BackKey);
}

// The matchmaking screen the lobby shows now, if any.
const MatchView* shownMatchView(const GameScene& s) {
    return s.mainView && s.mainView->homeView ? s.mainView->homeView->matchView : nullptr;
}

// Once paired, the fee is charged and the start is on its way: the back key must not leave. The
// bot's start comes from here; an online start comes only from an opponent who is still there,
// over a session that is still up, so once either is gone the back key is the way out again.
bool pairedAlready(const GameScene& s) {
    const MatchView* v = shownMatchView(s);
    if (!v || !v->opponentKnown()) return false;
    return s.botMode || (!s.opponentLeft && s.serverConnected);
}

ui::ImageView* image(Node* parent, const std::string& frame, Vec2 anchor, Vec2 at) {
    ui::ImageView* v = ui::ImageView::create(frame, TexType::PLIST);
    v->setAnchorPoint(anchor);
    v->setPosition(at);
    parent->addChild(v);
    return v;
}

Sprite* sprite(Node* parent, const std::string& frame, Vec2 anchor, Vec2 at, int z = 0) {
    Sprite* s = uikit::frameSprite(frame);
    s->setAnchorPoint(anchor);
    s->setPosition(at);
    parent->addChild(s, z);
    return s;
}

NumberSprite* number(Node* parent, int style, uint32_t value, bool commas, Vec2 anchor, Vec2 at) {
    NumberSprite* n = NumberSprite::createSprite();
    n->setData(style, 2, value, commas);
    n->setAnchorPoint(anchor);
    n->setPosition(at);
    parent->addChild(n);
    return n;
}

Sprite* knife(Node* parent, bool blue) {
    return sprite(parent, blue ? "Knife_Blue.png" : "Knife_Red.png",
                  blue ? kBlueKnifeAnchor : kRedKnifeAnchor, kKnifeAt[blue ? 0 : 1]);
}

// Starts transparent and far above the default z order 0, so a knife added again at a later clash
// cannot cover it.
Sprite* spark(Node* parent, bool blue) {
    Sprite* s = sprite(parent, blue ? "Effect02.png" : "Effect01.png", Vec2::ZERO, kSparkAt, kSparkZ);
    s->setOpacity(0);
    return s;
}

}  // namespace

void MatchView::registerScreens(ScreenClosers& closers) {
    closers.onClose(ScreenMatching, leaveMatchmaking);
    closers.onRefuse(ScreenMatching, pairedAlready);
}

MatchView* MatchView::createView() {
    auto* v = new MatchView();
    MatchView* made = engine::autoreleasedOrNull(v, v->init());
    if (made && GS) GS->pushScreen(ScreenMatching);
    return made;
}

bool MatchView::opponentKnown() const {
    return prizeStarted || (btnBack && !btnBack->isVisible());
}

void MatchView::setData(int channel, int pot) {
    JavaJniCallTapjoy(TapjoyMatchmaking, 0);
    bool battle = matchfx::inBattle();
    if (GS) {
        // Cleared for the new search: a true left over from an earlier online opponent would make
        // pairedAlready let the back key through after pairing.
        GS->opponentLeft = false;
        GS->channel = channel;
        GS->stake = pot;
    }
    setContentSize(Size(720, 1280));

    channelImage = image(this, "channel_" + std::to_string(channel) + ".png", Vec2(0.5f, 0), Vec2(360, 950));
    ownCard = UserInfoView::createView();
    ownCard->setData(UserInfoView::kOwnSide, GS ? GS->myNickname : "", GS ? GS->userLevel : 0,
                     GS ? GS->countryCode : "", "");
    ownCard->setAnchorPoint(Vec2::ZERO);
    ownCard->setPosition(34, 623);
    addChild(ownCard);
    opponentCard = UserInfoView::createView();
    opponentCard->setData(20, "", 0, "", "");
    opponentCard->setAnchorPoint(Vec2::ZERO);
    opponentCard->setPosition(471, 623);
    addChild(opponentCard);

    blueKnife = knife(this, true);
    redKnife = knife(this, false);
    blueSpark = spark(this, true);
    redSpark = spark(this, false);
    buildStakes(battle, pot);

    btnBack = CustomButton::createFrameButton(
        "Btn_Back.png", Vec2(0.5f, 0.5f), Vec2(47, 1108), kTagBack,
        [this](Ref* s, ui::Widget::TouchEventType t) { touchEvent(s, t); }, this);
    image(this, "text_wait_player.png", Vec2::ZERO, Vec2(0, 0));

    schedule(&MatchView::knifeAction, 0.8f);
    schedule(&MatchView::waitAction, 0.2f);
}

void MatchView::buildStakes(bool battle, int pot) {
    // A pot of 0 or less counts as 0. Halving drops the odd coin: a pot of 75 shows 37 on each
    // side and 75 in the pot.
    uint32_t whole = pot > 0 ? static_cast<uint32_t>(pot) : 0;
    if (battle) matchingLight = image(this, "Matching_light.png", Vec2(0.5f, 0), Vec2(360, 0));
    rewardTitle = image(this, "Ch_Reward_text.png", Vec2(0.5f, 0), Vec2(360, 0));
    if (battle) {
        ownStakeNumber = number(this, NumberStake, whole / 2, true, Vec2(0.5f, 0), Vec2(140, 580));
        opponentStakeNumber = number(this, NumberStake, whole / 2, true, Vec2(0.5f, 0), Vec2(580, 580));
        opponentStakeNumber->setVisible(false);
    }
    // Practice shows 0 here, as pot then holds an energy cost. Centred on 360, a figure 200 wide
    // ends at 460, which is where potCounter's right edge goes.
    potNumber = number(this, NumberPrize, battle ? whole : 0, true, Vec2(0.5f, 0), Vec2(360, 194));
    // Its right edge meets the pot's, so while it counts it covers the pot figure.
    potCounter = number(this, NumberChannelReward, 0, false, Vec2(1, 0),
                        Vec2(360 + potNumber->getContentSize().width / 2, 194));
    potCounter->setVisible(false);
    if (battle) {
        for (int k = 0; k < 6; ++k) {
            coinBundles[k] =
                sprite(this, "coin_bundle_" + std::to_string(k + 1) + ".png", Vec2::ZERO, Vec2(291, 326));
            coinBundles[k]->setOpacity(0);
        }
    } else {
        practiceText = sprite(this, "practice_text.png", Vec2::ZERO, Vec2(0, 0));
        practiceLight = sprite(this, "practice_img_light.png", Vec2::ZERO, Vec2(0, 0));
        noRewardText = sprite(this, "Matching_text_noreward.png", Vec2::ZERO, Vec2(0, 400));
        noRewardText->setVisible(false);
    }
}

void MatchView::waitAction(float) {
    // The wrap comes after drawing, so six dots do show and the next tick draws one. Each tick
    // writes the nickname again, so a name set on the card while this timer runs is replaced at
    // the next tick.
    ++dotCount;
    if (opponentCard) opponentCard->setNickName(std::string(static_cast<size_t>(dotCount), '.'));
    if (dotCount >= 6) dotCount = 0;
}

void MatchView::knifeAction(float) {
    if (!blueKnife) return;
    // The knife on turn and its spark start afresh; the old ones go, so nothing piles up however
    // long the wait.
    bool blueStrikes = !knifeToggle;
    // References to the members, so the nodes made below take the place of the removed ones and no
    // member is left pointing at a removed node.
    Sprite*& striker = blueStrikes ? blueKnife : redKnife;
    Sprite*& sparkSprite = blueStrikes ? blueSpark : redSpark;
    Sprite* struck = blueStrikes ? redKnife : blueKnife;
    striker->removeFromParent();
    sparkSprite->removeFromParent();
    striker = knife(this, blueStrikes);
    sparkSprite = spark(this, blueStrikes);

    // The red knife strikes with no pause at the top of its swing, so its blow lands earlier.
    float side = blueStrikes ? -1.0f : 1.0f;
    // The time at which the swing ends: 0.02 + 0.1 + 0.1 = 0.22 s for blue, 0.02 + 0.1 = 0.12 s
    // for red. A change to the swing must change this too, or the recoil and the spark no longer
    // meet the blow.
    float impact = blueStrikes ? 0.22f : 0.12f;
    std::vector<Action*> swing{RotateTo::create(0.02f, 80 * side)};
    if (blueStrikes) swing.push_back(DelayTime::create(0.1f));
    swing.push_back(EaseIn::create(RotateTo::create(0.1f, 0.1f * side), 6));
    striker->runAction(Sequence::create(swing));
    // The struck knife is pushed 3 px away from the striker and back by the same amount, so it
    // does not drift over many clashes.
    struck->runAction(Sequence::create(DelayTime::create(impact), MoveBy::create(0.05f, Vec2(-3 * side, 0)),
                                       MoveBy::create(0.05f, Vec2(3 * side, 0))));
    sparkSprite->runAction(
        Sequence::create(DelayTime::create(impact), FadeIn::create(0), FadeOut::create(0.3f)));
    knifeToggle = blueStrikes;
}

void MatchView::actionPrize() {
    // Before setData there is no potCounter, and prizeStarted then stays false so that a later
    // call still works.
    if (prizeStarted || !potCounter) return;
    prizeStarted = true;
    // The stake numbers are built for a battle only, so null means practice, where just the
    // no-reward text blinks.
    if (!opponentStakeNumber) {
        if (noRewardText) matchfx::blinkNoReward(noRewardText);
        return;
    }
    opponentStakeNumber->setVisible(true);
    // The first coins leave at 1.0 s and fly for 0.4 s, so the jingle and the first bundle start
    // at 1.4 s, as they land. The last bundle is full at 2.0 + 0.2 = 2.2 s, when the counters stop
    // too (1.0 + 1.2).
    scheduleOnce(&MatchView::coinSound, 1.4f);
    static const float kBundleStarts[6] = {1.4f, 1.5f, 1.6f, 1.8f, 1.9f, 2.0f};
    matchfx::fadeBundles(coinBundles, kBundleStarts, 255);
    for (const matchfx::CoinStream& s : matchfx::kStakeToPile) matchfx::flyCoins(this, s);

    int pot = GS ? GS->stake : 0;
    float each = static_cast<float>(pot > 0 ? pot / 2 : 0);
    matchfx::runCounter(ownStakeNumber, each, 0);
    matchfx::runCounter(opponentStakeNumber, each, 0);
    // Shown from the step after its first non-zero figure.
    matchfx::runCounter(potCounter, 0, static_cast<float>(pot > 0 ? pot : 0), [](NumberSprite* n) {
        // value is still the figure of the step before, so a pot of 0 leaves the counter hidden.
        if (n->value > 0) n->setVisible(true);
    });
}

void MatchView::coinSound(float) {
    SimpleAudio::getInstance()->playBackgroundMusic("sound/coin_ani.wav", false);
}

void MatchView::touchEvent(Ref* sender, ui::Widget::TouchEventType type) {
    auto* node = dynamic_cast<Node*>(sender);
    if (type != ui::Widget::TouchEventType::ENDED || !node || node->getTag() != kTagBack || !GS) return;
    GS->onKeyReleased(KeyCode::Back, nullptr);
}
