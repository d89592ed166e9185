// The rankings ("rank2.php") and the special offers ("get_special_list.php"): each fetched when
// its screen is opened, which opens only when the reply was accepted. Not built yet: the bodies
// say so.
#include "scene/GameScene.h"
#include "scene/NotBuiltYet.h"

using engine::network::HttpClient;
using engine::network::HttpResponse;

void GameScene::doGetRank(bool) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::onHttpRequestCompletedRank(HttpClient*, HttpResponse*) {
    QUILLET_NOT_BUILT_YET();
}
bool GameScene::parseRank(const char*) {
    QUILLET_NOT_BUILT_YET();
    return false;
}
void GameScene::doGetSpecialList() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::onHttpRequestCompletedSpecialList(HttpClient*, HttpResponse*) {
    QUILLET_NOT_BUILT_YET();
}
bool GameScene::parseSpecialList(const char*) {
    QUILLET_NOT_BUILT_YET();
    return false;
}
