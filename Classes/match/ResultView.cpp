#include "match/ResultView.h"

#include "scene/GameScene.h"
#include "scene/NotBuiltYet.h"

namespace {
void leaveResult(GameScene& s, int) {
    s.leaveMatch(ScreenResult, GameScene::LeaveBy::BackKey);
}
}  // namespace

void ResultView::registerScreens(ScreenClosers& closers) {
    closers.onClose(ScreenResult, leaveResult);
}

ResultView* ResultView::createView() {
    auto* v = new ResultView();
    ResultView* made = engine::autoreleasedOrNull(v, v->init());
    if (made && GS) GS->replaceTopScreen(ScreenResult);
    return made;
}

void ResultView::setData(int, int, int) {
    QUILLET_NOT_BUILT_YET();
}
void ResultView::actionPrize(int) {
    QUILLET_NOT_BUILT_YET();
}
void ResultView::actionPrize2() {
    QUILLET_NOT_BUILT_YET();
}
void ResultView::showRematchBtn(float) {
    QUILLET_NOT_BUILT_YET();
}
void ResultView::touchEvent(engine::Ref*, engine::ui::Widget::TouchEventType) {
    QUILLET_NOT_BUILT_YET();
}
void ResultView::rematchPlayer() {
    QUILLET_NOT_BUILT_YET();
}
void ResultView::rematchBot() {
    QUILLET_NOT_BUILT_YET();
}
