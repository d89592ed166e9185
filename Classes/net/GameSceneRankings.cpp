// The rankings ("rank2.php") and the special offers ("get_special_list.php"): each is fetched
// when the player opens its screen, and the screen opens only when the reply was accepted. A
// refused or unreadable reply opens nothing and says nothing; a failed transfer shows the network
// popup.
//
// The lists come from outside and are held to what the screens can show: at most 1,000 rows per
// ranking list (a row that cannot be made is skipped) and at most 10 offers; rows past those are
// ignored.
#include <iterator>

#include "economy/LuckyView.h"
#include "economy/RankInfo.h"
#include "economy/ShopMainView.h"
#include "economy/ShopSpecialView.h"
#include "economy/ShopSubView.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "lobby/MoreGamesView.h"
#include "net/WebRequests.h"
#include "scene/GameScene.h"
#include "ui/PopupView.h"

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;
using web::intOf;

namespace {

const char* const kNewViewTag = "APP_NEW_VIEW";
const char* const kNoViewTag = "APP_NOT_NEW_VIEW";
constexpr size_t kMaxRankRows = 1000;

// Appends the DATA rows of one list, in document order, up to the cap.
void readRankList(const pugi::xml_node& list, engine::Vector<RankInfo>& rows) {
    for (pugi::xml_node d = list.child("DATA"); d && rows.size() < kMaxRankRows; d = d.next_sibling("DATA")) {
        RankInfo* info = RankInfo::create();
        if (!info) continue;
        // Place, nickname, further value, country, score.
        info->setSongData(intOf(d, "A"), d.child("B").text().get(), intOf(d, "D"), d.child("C").text().get(),
                          d.child("E").text().as_uint(0));
        rows.pushBack(info);
    }
}

void setVisibleIf(engine::Node* node, bool visible) {
    if (node) node->setVisible(visible);
}

}  // namespace

// ============================================================================================
// The rankings
// ============================================================================================

void GameScene::doGetRank(bool newView) {
    nlohmann::ordered_json body = {
        {"DEVICE_TOKEN", userToken}, {"GIGAN", std::to_string(rankPeriod)}, {"COUNTRY", countryCode}};
    web::postRequest(*this, RequestRank, "rank2.php", &body, newView ? kNewViewTag : kNoViewTag,
                     &GameScene::onHttpRequestCompletedRank);
}

bool GameScene::parseRank(const char* xml) {
    pugi::xml_document doc;
    pugi::xml_node r;
    if (!web::loadReply(*this, doc, xml, r) || resultCode != "100") return false;
    rankNational.clear();
    rankWorld.clear();
    myRankNational = intOf(r, "MY_RANK_N");
    myRankWorld = intOf(r, "MY_RANK_W");
    myScore = intOf(r, "MY_SCORE");
    readRankList(r.child("LIST_N"), rankNational);
    readRankList(r.child("LIST_W"), rankWorld);
    return true;
}

void GameScene::onHttpRequestCompletedRank(HttpClient*, HttpResponse* response) {
    bool accepted = false;
    if (!web::receiveReply(*this, response, [&](const char* text) { accepted = parseRank(text); })) {
        setPopup(PopupNetworkError);
        return;
    }
    hideLoadingView();
    const HttpRequest* request = response->getHttpRequest();
    if (!accepted || !request || request->getTag() != kNewViewTag || !mainView) return;

    // The more-games list goes without a pop: the rankings' slot write below replaces its entry.
    if (topScreen() == ScreenMoreGames && mainView->moreGamesView)
        mainView->moreGamesView->removeFromParent();
    mainView->setHomeBtn(0);
    setVisibleIf(mainView->homeView, false);
    setVisibleIf(mainView->shopMainView, false);
    setVisibleIf(mainView->shopSubView, false);
    setVisibleIf(mainView->luckyView, false);
    setVisibleIf(mainView->shopSpecialView, false);
    mainView->createRankView();
}

// ============================================================================================
// The special offers
// ============================================================================================

void GameScene::doGetSpecialList() {
    web::postRequest(*this, RequestSpecial, "get_special_list.php", nullptr, nullptr,
                     &GameScene::onHttpRequestCompletedSpecialList);
}

bool GameScene::parseSpecialList(const char* xml) {
    pugi::xml_document doc;
    pugi::xml_node r;
    if (!web::loadReply(*this, doc, xml, r) || resultCode != "100") return false;
    specialCount = 0;
    const auto capacity = static_cast<int32_t>(std::size(specialItems));
    for (pugi::xml_node d = r.child("LIST").child("DATA"); d && specialCount < capacity;
         d = d.next_sibling("DATA")) {
        specialItem& offer = specialItems[specialCount];
        offer.index = intOf(d, "INDEX");
        offer.item1Type = intOf(d, "ITEM_1_TYPE");
        offer.item1Value = intOf(d, "ITEM_1_VALUE");
        offer.item2Type = intOf(d, "ITEM_2_TYPE");
        offer.item2Value = intOf(d, "ITEM_2_VALUE");
        offer.item3Type = intOf(d, "ITEM_3_TYPE");
        offer.item3Value = intOf(d, "ITEM_3_VALUE");
        offer.totalPrice = intOf(d, "TOTAL_PRICE");
        offer.salePer = intOf(d, "SALE_PER");
        ++specialCount;
    }
    return true;
}

void GameScene::onHttpRequestCompletedSpecialList(HttpClient*, HttpResponse* response) {
    bool accepted = false;
    if (!web::receiveReply(*this, response, [&](const char* text) { accepted = parseSpecialList(text); })) {
        setPopup(PopupNetworkError);
        return;
    }
    hideLoadingView();
    if (!accepted || !mainView) return;
    mainView->setHomeBtn(0);
    mainView->createShopSubView(ScreenSpecial);
    setVisibleIf(mainView->shopMainView, false);
}
