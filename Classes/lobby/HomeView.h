// The lobby's home screen, inside the lobby shell between its two bars, with two full-canvas
// panels. The home panel: the player's avatar, flag, nickname and level bar, the equipped knife
// (picture, name, speed, uses), the quest alarm and the buttons for free coins, quests, battle,
// practice, the knife shop and the profile. The channel panel: the ten channel pages of the mode
// chosen (battle for coins, practice for energy) in a horizontal page view; a page's start button
// opens matchmaking. Made once with the lobby; the pages are rebuilt at every opening.
//
// The equipped knife is entry knifeIndex of the catalogue; a saved index outside 0..10 means the
// basic knife 0. Quest steps from the server are read only inside their kind's table.
#pragma once

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "scene/GameTypes.h"

class MatchView;
class NumberSprite;
class ScreenClosers;

class HomeView : public engine::Node {
  public:
    static HomeView* createView();
    const char* getDescription() const override { return "HomeView"; }
    // The close step of the channel pages, and the quest check when home is back on top.
    static void registerScreens(ScreenClosers& closers);

    // Builds both panels (the channel panel hidden, without pages) and ends with checkQuest.
    void setData();
    // The home panel's buttons (tags 10..60), on touch-ended only.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    // Shows the quest alarm when some quest kind has a reward to claim.
    void checkQuest();
    // Rebuilds the ten pages for the current mode and shows the first.
    void setChannel();
    // Opens matchmaking for channel (1..10) with its pot (battle) or energy cost (practice).
    void createMatchView(int channel, int potOrCost);
    // Sets the level and percent numbers again (at the plain advance); nothing calls it.
    void setUserLevel();

    // The home panel shows and the channel pages hide.
    void showHomePanel();
    // The channel pages show again (after matchmaking or a match).
    void showChannelPanel();
    // Removes the matchmaking screen, if there is one.
    void removeMatchView();
    // The nickname label shows name.
    void showNickname(const char* name);
    // Redraws the equipped knife's uses (after an entry fee).
    void showKnifeUses();
    // Redraws the player's level, its gauge and percent (after a transaction).
    void showLevel();
    // Redraws the knife panel for knife (its picture, name, speed and uses).
    void showKnife(const shopItem& knife);

    // The equipped knife (the saved index, or the basic knife when that is out of range).
    static const shopItem& equippedKnife();

    // The matchmaking screen is forgotten the moment it is removed, whoever removes it.
    void removeChild(engine::Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // 1: battle (stakes in coins); 0: practice (costs in energy). Written only by the battle and
    // practice buttons, before their check.
    bool battleMode = false;
    engine::Node* homePanel = nullptr;
    engine::Node* channelPanel = nullptr;
    engine::ui::PageView* channelPages = nullptr;
    engine::Sprite* practiceText = nullptr;
    engine::Sprite* practiceLight = nullptr;
    MatchView* matchView = nullptr;
    engine::Sprite* questAlarmIcon = nullptr;
    engine::ui::Text* nicknameText = nullptr;
    engine::ProgressTimer* levelGauge = nullptr;
    NumberSprite* levelNumber = nullptr;
    NumberSprite* levelPercentNumber = nullptr;
    engine::Sprite* knifePicture = nullptr;
    engine::Sprite* knifeNameSprite = nullptr;
    NumberSprite* knifeSpeedNumber = nullptr;
    NumberSprite* knifeUsesNumber = nullptr;
    engine::Sprite* knifeUnlimitedSprite = nullptr;

  private:
    HomeView() = default;
    void buildHomePanel();
    void buildChannelPanel();
    // The battle and practice buttons: a knife with no uses left refuses; otherwise the online
    // counts are fetched on the worker, and their completion opens the channel pages.
    void startCheck();
};
