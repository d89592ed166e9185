// The game scene's side of the match server: records out, records in, the session on the worker
// thread and the matchmaking wait. Not built yet: every body says so in the log.
#include "net/Message.h"
#include "scene/GameScene.h"
#include "scene/NotBuiltYet.h"

void GameScene::sendPlayerToServer(int, int, int) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::sendPlayerData(int, float, float, float, float) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvPlayerData(const message&) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::connectServer() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::disconnectServer() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::initSock() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::waitingTime(float) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::waitingUser() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::doGetOnlineCount() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::doGetOnlineCountFinish() {
    QUILLET_NOT_BUILT_YET();
}
