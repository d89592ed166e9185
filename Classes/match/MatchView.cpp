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
