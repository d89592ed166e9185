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
int GameScene::connectServer(engine::Ref*) {
    QUILLET_NOT_BUILT_YET();
    return -1;
}
void GameScene::disconnectServer(engine::Ref*) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::initSock(float) {}
void GameScene::sizeCheck(float) {}
void GameScene::rcvSize(long) {}
void GameScene::waitingTime(float) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::waitingUser() {
    QUILLET_NOT_BUILT_YET();
}
int GameScene::doGetOnlineCount(engine::Ref*) {
    QUILLET_NOT_BUILT_YET();
    return -1;
}
void GameScene::doGetOnlineCountFinish(engine::Ref*) {
    QUILLET_NOT_BUILT_YET();
}
