// The offers request ("get_special_list.php") on the real scene and the fake transport: posted
// bare, its reply read into the ten offer slots, and the offers screen opened from the shop hub
// only when the reply was accepted.
#include <climits>
#include <string>

#include "RankTestSupport.h"
#include "economy/ShopMainView.h"
#include "economy/ShopSpecialView.h"
#include "lobby/HomeView.h"

using namespace ranktest;

namespace {

// One offer row of the reply. The arguments are pasted in as text, unchecked, so a case can pass
// negative or oversized numbers. Item 2, the value of item 3 and the sale figure of 30 are the
// same in every row.
std::string offer(int index, const std::string& type1 = "1", const std::string& value1 = "5",
                  const std::string& knife = "3", const std::string& price = "3300") {
    return "<DATA><INDEX>" + std::to_string(index) + "</INDEX><ITEM_1_TYPE>" + type1 +
           "</ITEM_1_TYPE><ITEM_1_VALUE>" + value1 +
           "</ITEM_1_VALUE><ITEM_2_TYPE>2</ITEM_2_TYPE><ITEM_2_VALUE>1000</ITEM_2_VALUE><ITEM_3_TYPE>" +
           knife + "</ITEM_3_TYPE><ITEM_3_VALUE>999</ITEM_3_VALUE><TOTAL_PRICE>" + price +
           "</TOTAL_PRICE><SALE_PER>30</SALE_PER></DATA>";
}

// Empty rows still give a LIST element with nothing in it, which is how an accepted reply without
// offers is made.
std::string offersReply(const std::string& code, const std::string& rows) {
    return "<RESPONSE><RESULT_CODE>" + code + "</RESULT_CODE><LIST>" + rows + "</LIST></RESPONSE>";
}

class SpecialListTest : public EconomyTest {
  protected:
    // The shop tab: the hub on the stack and on the screen.
    void openHub() {
        // When the assertion below fails it leaves only this helper, and the calling test carries
        // on. It also requires that nothing but the home screen was open before the call.
        main->menuShopCallback(nullptr);
        ASSERT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenShop}));
    }
};

TEST_F(SpecialListTest, RequestIsPostedWithNoBodyAndNoTag) {
    GS->doGetSpecialList();
    ASSERT_EQ(env.http.count(), 1u);
    EXPECT_EQ(env.http.request(0).url, std::string(webtest::kWebApi) + "/tz/view/api/get_special_list.php");
    EXPECT_EQ(env.http.request(0).type, engine::network::HttpRequest::Type::POST);
    EXPECT_TRUE(env.http.request(0).body.empty());
    // No reply is delivered in this test, so the request is still pending and the loading sign
    // still up.
    EXPECT_EQ(GS->pendingRequest, RequestSpecial);
    EXPECT_TRUE(GS->loadingShown);
}

TEST_F(SpecialListTest, ParserKeepsAtMostTenOffersInReplyOrder) {
    std::string twelve;
    // Indexes 100 to 111: with ten slots, 110 and 111 are the ones that must be dropped.
    for (int i = 0; i < 12; ++i) twelve += offer(100 + i);
    // Field order and values as sent; what the screen cannot show is checked where it is used.
    std::string hostile =
        offer(7, "-1", "-5", "40", "999999999999") + offer(8, "5", "999999999999", "-1", "-3");
    // The cases run in order on the same GS. The refused and unreadable replies expect the ten
    // offers left by the first case, so moving them ahead of it would break their expectations.
    // The last case shows that an accepted empty list does clear the old offers.
    struct Case {
        const char* name;
        std::string xml;
        bool accepted;
        std::vector<int> indexes;  // the offers stored afterwards, in order
    } cases[] = {
        {"twelve", offersReply("100", twelve), true, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}},
        {"refused", offersReply("101", offer(1)), false, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}},
        {"not XML", "<<", false, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}},
        {"hostile", offersReply("100", hostile), true, {7, 8}},
        {"none", offersReply("100", ""), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GS->parseSpecialList(c.xml.c_str()), c.accepted);
        std::vector<int> indexes;
        for (int i = 0; i < GS->specialCount; ++i) indexes.push_back(GS->specialItems[i].index);
        EXPECT_EQ(indexes, c.indexes);
        // Index 109 sits in the last slot, so this also checks that the tenth row is read in full.
        if (std::string(c.name) == "twelve") {
            const specialItem& o = GS->specialItems[9];
            EXPECT_EQ(o.item1Type, 1);
            EXPECT_EQ(o.item1Value, 5);
            EXPECT_EQ(o.item2Type, 2);
            EXPECT_EQ(o.item2Value, 1000);
            EXPECT_EQ(o.item3Type, 3);
            EXPECT_EQ(o.item3Value, 999);
            EXPECT_EQ(o.totalPrice, 3300);
            EXPECT_EQ(o.salePer, 30);
        }
        if (std::string(c.name) == "hostile") {
            EXPECT_EQ(GS->specialItems[0].item1Type, -1);
            EXPECT_EQ(GS->specialItems[0].item1Value, -5);
            EXPECT_EQ(GS->specialItems[0].item3Type, 40);
            // 999999999999 does not fit an int; it is stored as INT_MAX, not wrapped, while the
            // negative fields above keep their sign.
            EXPECT_EQ(GS->specialItems[0].totalPrice, INT_MAX);
            EXPECT_EQ(GS->specialItems[1].item1Value, INT_MAX);
            EXPECT_EQ(GS->specialItems[1].item3Type, -1);
        }
    }
}

TEST_F(SpecialListTest, AcceptedReplyOpensTheOffersAndHidesTheHub) {
    // With no rows the screen must still open, since acceptance depends on the result code and not
    // on the number of offers; with 12 the count stops at 10.
    for (int rows : {0, 12}) {
        SCOPED_TRACE(rows);
        openHub();
        std::string list;
        for (int i = 0; i < rows; ++i) list += offer(i, "-1", "5", "40");  // hostile knives and types too
        GS->doGetSpecialList();
        replyLast(offersReply("100", list));
        EXPECT_EQ(GS->specialCount, rows == 0 ? 0 : 10);
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenShop, ScreenSpecial}));
        EXPECT_TRUE(main->shopSpecialView->isVisible());
        EXPECT_FALSE(main->shopMainView->isVisible());
        EXPECT_FALSE(main->homeView->isVisible());
        EXPECT_TRUE(main->backTabItem->isVisible());
        EXPECT_FALSE(main->homeTabItem->isVisible());
        EXPECT_TRUE(popupCodes().empty());
        EXPECT_FALSE(GS->loadingShown);
        // The first step back closes the offers and uncovers the hub. The second, at the end of
        // the round, closes the hub too, because openHub expects to start from home.
        back();
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenShop}));
        EXPECT_FALSE(main->shopSpecialView->isVisible());
        back();
    }
}

TEST_F(SpecialListTest, RefusalIsSilentAndAFailedTransferShowsTheNetworkPopup) {
    // One known offer is stored straight through the parser, without a request. The refused reply
    // then carries two other offers, so a count of 1 and index 42 afterwards prove that none of it
    // was stored.
    ASSERT_TRUE(GS->parseSpecialList(offersReply("100", offer(42)).c_str()));
    openHub();
    GS->doGetSpecialList();
    replyLast(offersReply("101", offer(1) + offer(2)));
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenShop}));
    EXPECT_TRUE(main->shopMainView->isVisible());
    EXPECT_FALSE(main->shopSpecialView->isVisible());
    EXPECT_TRUE(popupCodes().empty());
    EXPECT_EQ(GS->specialCount, 1);
    EXPECT_EQ(GS->specialItems[0].index, 42);
    EXPECT_FALSE(GS->loadingShown);

    GS->doGetSpecialList();
    // count() - 1 is the index of the request just posted. The frame stepped next comes before the
    // popup is looked for.
    env.http.fail(env.http.count() - 1, "down");
    env.step();
    EXPECT_EQ(popupCodes(), std::vector<int>{PopupNetworkError});
    EXPECT_TRUE(main->shopMainView->isVisible());
    EXPECT_FALSE(GS->loadingShown);
}

}  // namespace
