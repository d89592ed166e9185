#include "match/MatchView.h"

#include "scene/GameScene.h"
#include "scene/NotBuiltYet.h"

namespace {
void leaveMatchmaking(GameScene& s, int) {
    s.leaveMatch(ScreenMatching, GameScene::LeaveBy::BackKey);
}
}  // namespace

void MatchView::registerScreens(ScreenClosers& closers) {
    closers.onClose(ScreenMatching, leaveMatchmaking);
}

MatchView* MatchView::createView() {
    auto* v = new MatchView();
    MatchView* made = engine::autoreleasedOrNull(v, v->init());
    if (made && GS) GS->pushScreen(ScreenMatching);
    return made;
}

void MatchView::setData(int, int) {
    QUILLET_NOT_BUILT_YET();
}
void MatchView::waitAction(float) {
    QUILLET_NOT_BUILT_YET();
}
void MatchView::knifeAction(float) {
    QUILLET_NOT_BUILT_YET();
}
void MatchView::actionPrize() {
    QUILLET_NOT_BUILT_YET();
}
void MatchView::coinSound(float) {
    QUILLET_NOT_BUILT_YET();
}
void MatchView::touchEvent(engine::Ref*, engine::ui::Widget::TouchEventType) {
    QUILLET_NOT_BUILT_YET();
}
