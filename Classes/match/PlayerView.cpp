#include "match/PlayerView.h"

#include "scene/NotBuiltYet.h"

PlayerView* PlayerView::createView() {
    auto* v = new PlayerView();
    return engine::autoreleasedOrNull(v, v->init());
}

void PlayerView::setData() {
    QUILLET_NOT_BUILT_YET();
}
void PlayerView::setPlayer1(const std::string&, int, const std::string&, const std::string&) {
    QUILLET_NOT_BUILT_YET();
}
void PlayerView::setPlayer2(const std::string&, int, const std::string&, const std::string&) {
    QUILLET_NOT_BUILT_YET();
}
void PlayerView::deletePlayerInfo() {
    QUILLET_NOT_BUILT_YET();
}
void PlayerView::setRoundCount(int) {
    QUILLET_NOT_BUILT_YET();
}
void PlayerView::callbackSetPlay() {
    QUILLET_NOT_BUILT_YET();
}
void PlayerView::setTurn(int) {
    QUILLET_NOT_BUILT_YET();
}
void PlayerView::setWinCount(int, int, float) {
    QUILLET_NOT_BUILT_YET();
}
void PlayerView::p1WinCountCallback(engine::Ref*) {
    QUILLET_NOT_BUILT_YET();
}
void PlayerView::p2WinCountCallback(engine::Ref*) {
    QUILLET_NOT_BUILT_YET();
}
