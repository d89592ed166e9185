// The game scene's side of the match server: records out, records in, the session and the
// matchmaking wait.
#include "net/Message.h"
#include "scene/GameScene.h"

void GameScene::sendPlayerToServer(int, int, int) {}
void GameScene::sendPlayerData(int, float, float, float, float) {}
void GameScene::rcvPlayerData(const message&) {}
void GameScene::connectServer() {}
void GameScene::disconnectServer() {}
void GameScene::initSock() {}
void GameScene::waitingTime(float) {}
void GameScene::waitingUser() {}
void GameScene::doGetOnlineCount() {}
void GameScene::doGetOnlineCountFinish() {}
