// The game's one modal message box. A PopupCode picks the text (a row of the text table), the
// buttons and what OK does. Opened only by GameScene::setPopup; closed by the scene's back key.
#pragma once

#include "engine/Node.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"

class CustomButton;
class ScreenClosers;

enum PopupCode : int32_t {
    PopupNetworkError = 0,
    PopupExit = 1,
    PopupUpdate = 2,
    PopupNicknameHint = 3,
    PopupComingSoon = 4,
    PopupCoinCharge = 5,
    PopupRate = 6,
    PopupFreeCharge = 12,
    PopupNoEnergy = 13,
    PopupEnergyTimer = 14,
    PopupBuyCoin = 15,
    PopupBuyGem = 16,
    PopupBuyEnergy = 17,
    PopupNoKnife = 18,
    PopupBuyKnife = 19,
    PopupBuyItem = 20,
    PopupNoCoin = 21,
    PopupNoGem = 22,
    PopupSaved = 23,
    PopupDoubleReward = 25,
    PopupDeleteWarning = 26,
    PopupRateReward = 28,
    PopupOpponentLeft = 29,
    PopupRematchNoCoin = 30,
    PopupRematchNoKnife = 31,
    PopupSearching = 32,
    PopupRematchAsked = 33,
    PopupNotice = 100,
    PopupText = 1000,
};

class PopupView : public engine::Node {
  public:
    static PopupView* createView();
    ~PopupView() override;
    const char* getDescription() const override { return "PopupView"; }
    // The close step of a popup: the newest one goes, and with it the matchmaking or result entry
    // under it when that screen has been left (while it is still drawn, its entry stays). Closing
    // the opponent-left popup, by its OK or the back key, leaves the screen under it.
    static void registerScreens(ScreenClosers& closers);

    void setData();
    void setPopup(int code, int extra);
    void setPopup(int code) { setPopup(code, 0); }
    void setPopup(int code, const char* text);
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    int32_t popupCode = 0;
    engine::ui::Text* messageText = nullptr;
    CustomButton* okPairButton = nullptr;
    CustomButton* cancelButton = nullptr;
    CustomButton* okSingleButton = nullptr;
    CustomButton* coinAdButton = nullptr;
    CustomButton* energyAdButton = nullptr;
    CustomButton* shopButton = nullptr;
    CustomButton* closeButton = nullptr;

    // Closes through the scene's back key.
    void close();

  private:
    PopupView() = default;
    void hideButtons();
    void okAction();
};
