#include "match/MatchView.h"

#include "scene/GameScene.h"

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
    return engine::autoreleasedOrNull(v, v->init());
}
