#include "match/ResultView.h"

#include "scene/GameScene.h"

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
    return engine::autoreleasedOrNull(v, v->init());
}
