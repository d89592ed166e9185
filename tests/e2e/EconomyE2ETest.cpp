// The economy end to end: the real quillet program, headless, against the real devserver over
// loopback, played by input scripts. Every purchase, spin, claim and credit is judged twice: the
// devserver's journal shows the one transaction the player asked for (and its answer), and the
// counters on the lobby's top bar, read from the node tree of the run's last frame, show the
// balances the devserver now holds. Each run is a new device with its own folder, so the runs of
// a test go at once.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DevserverClient.h"
#include "E2ESupport.h"
#include "text/TextTable.h"
#include "ui/PopupView.h"

namespace {

using e2e::drawnOfClass;
using e2e::drawnWithFrame;
using e2e::drawsFrame;
using e2e::textsIn;
using nlohmann::json;

// Rich enough for every purchase here; an offer and a ranking the devserver serves.
const json kNewPlayer = {{"coin", 200000}, {"gem", 100}, {"energy", 10}, {"maxEnergy", 10}};
const json kOffers = json::array({{{"index", 7},
                                   {"item1Type", 1},
                                   {"item1Value", 30},
                                   {"item2Type", 2},
                                   {"item2Value", 50000},
                                   {"item3Type", 3},
                                   {"item3Value", 25},
                                   {"totalPrice", 11000},
                                   {"salePer", 40}},
                                  {{"index", 9},
                                   {"item1Type", 3},
                                   {"item1Value", 15},
                                   {"item2Type", 2},
                                   {"item2Value", 1000},
                                   {"item3Type", 10},
                                   {"item3Value", 999},
                                   {"totalPrice", 5500},
                                   {"salePer", 10}}});
const json kRankFixed = json::array({{{"nickname", "Top Gun"}, {"country", "KR"}, {"score", 9000}, {"d", 1}},
                                     {{"nickname", "Home Hero"}, {"country", ""}, {"score", 800}, {"d", 2}},
                                     {{"nickname", "Far Away"}, {"country", "JP"}, {"score", 70}, {"d", 3}}});

// The lobby's buttons, as design points (720 x 1280, y up).
#define kToLobby                             \
    "3.5 360 640     # the title: a touch\n" \
    "3.6 back        # the day's bonus, unclaimed\n"
#define kShopTab "4.5 270 63\n"
constexpr const char* kOk = "244 602";  // a two-button popup's OK

// What the number widgets under `in` read, in the tree's order.
std::vector<std::string> numbersIn(const json& in) {
    std::vector<std::string> out;
    for (const e2e::Number& n : e2e::numbersIn(in)) out.push_back(n.text);
    return out;
}

// "123456" -> "123,456", as the counters draw it.
std::string grouped(long long v) {
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

struct HostRun {
    HostRun(std::string name, double seconds, std::string script, std::vector<std::string> extra = {})
        : name(std::move(name)), seconds(seconds), script(std::move(script)), extra(std::move(extra)) {}
    std::string name;
    double seconds;
    std::string script;
    std::vector<std::string> extra;  // more flags (--seed N)
    std::string token;               // the device token; the default is made from the name
    std::string folder;              // the writable folder's name; the default is the run's name
    // Filled by the run.
    e2e::Exit exit;
    json tree;
    std::string user;  // the user token the devserver gave the device
};

class EconomyE2ETest : public e2e::DevserverSuite<EconomyE2ETest> {
  protected:
    static void SetUpTestSuite() {
        if (!startServer()) return;
        devserver::ControlClient(server->webPort())
            .setConfig({{"newPlayer", kNewPlayer}, {"offers", kOffers}, {"rankFixed", kRankFixed}});
    }

    void SetUp() override {
        ASSERT_TRUE(server && server->running());
        control = std::make_unique<devserver::ControlClient>(server->webPort());
        ASSERT_FALSE(dir.empty());
    }

    // Plays every run at once; each must exit 0 with a node tree.
    void play(std::vector<HostRun*> runs) {
        std::vector<std::thread> threads;
        for (HostRun* r : runs) threads.emplace_back([this, r] { runOne(*r); });
        for (std::thread& t : threads) t.join();
        for (HostRun* r : runs) {
            SCOPED_TRACE(r->name);
            ASSERT_EQ(r->exit.status, 0) << r->exit.err;
            std::string tree = e2e::readFile(dir + "/" + r->name + ".json");
            r->tree = json::parse(tree, nullptr, false);
            ASSERT_FALSE(r->tree.is_discarded()) << tree;
            r->user = control->playerByDevice(r->token).value("userToken", "");
            ASSERT_FALSE(r->user.empty()) << "the device never registered";
        }
    }

    // The player's transactions, in the order the devserver got them.
    std::vector<json> procsOf(const HostRun& r) {
        std::vector<json> out;
        const json journal = control->journal(0, "web");
        for (const json& e : journal["entries"])
            if (e.value("path", "").find("proc.php") != std::string::npos &&
                e["request"].value("DEVICE_TOKEN", "") == r.user)
                out.push_back(e);
        return out;
    }

    // The one transaction of the run, with its type, value, second value and state as sent.
    void expectOnlyProc(const HostRun& r, int type, int value, int value2, int state,
                        const std::string& result) {
        std::vector<json> procs = procsOf(r);
        ASSERT_EQ(procs.size(), 1u) << r.name << ": " << json(procs).dump();
        const json& q = procs[0]["request"];
        EXPECT_EQ(q.value("PROC_TYPE", ""), std::to_string(type)) << r.name;
        EXPECT_EQ(q.value("PROC_VALUE", ""), std::to_string(value)) << r.name;
        if (value2 >= 0) {
            EXPECT_EQ(q.value("PROC_VALUE2", ""), std::to_string(value2)) << r.name;
        }
        EXPECT_EQ(q.value("PROC_STATE", ""), std::to_string(state)) << r.name;
        EXPECT_EQ(procs[0].value("result", ""), result) << r.name;
    }

    // The top bar shows the balances the devserver holds for the player now.
    json expectCountersAgree(const HostRun& r) {
        json p = control->player(r.user);
        const json* main = drawnOfClass(r.tree, "MainView");
        EXPECT_NE(main, nullptr) << r.name << ": no lobby";
        if (!main) return p;
        for (auto [frame, field] : {std::pair<const char*, const char*>{"Main_Top_Energy.png", "energy"},
                                    {"Main_Top_Coin.png", "coin"},
                                    {"Main_Top_Gem.png", "gem"}}) {
            const json* item = drawnWithFrame(*main, frame);
            if (!item) {
                ADD_FAILURE() << r.name << ": no counter " << frame;
                continue;
            }
            EXPECT_EQ(numbersIn(*item), std::vector<std::string>{grouped(p[field].get<long long>())})
                << r.name << ": " << field;
        }
        return p;
    }

    e2e::TempDir folder{"quillet-economy-e2e"};
    const std::string& dir = folder.path;
    std::unique_ptr<devserver::ControlClient> control;

  private:
    void runOne(HostRun& r) {
        if (r.token.empty()) r.token = "economy-e2e-" + std::to_string(::getpid()) + "-" + r.name;
        if (r.folder.empty()) r.folder = r.name;
        const std::string script = dir + "/" + r.name + ".txt";
        std::ofstream(script) << r.script;
        std::vector<std::string> args = {"--writable",     dir + "/" + r.folder,
                                         "--device-token", r.token,
                                         "--country",      "US",
                                         "--input",        script,
                                         "--seconds",      std::to_string(r.seconds),
                                         "--dump-tree",    dir + "/" + r.name + ".json"};
        args.insert(args.end(), r.extra.begin(), r.extra.end());
        r.exit = e2e::runProgram(QUILLET_TEST_PROGRAM, args, *server, dir + "/" + r.name);
    }
};

long long field(const json& player, const char* name) {
    return player[name].get<long long>();
}

TEST_F(EconomyE2ETest, EachPurchaseIsOneTransactionAndTheCountersShowTheDevserversBalances) {
    // From the shop hub: a door, a tile, OK: 100 energy for 5 gems, 10,000 coins for 2 gems (the
    // last coin tile), 1,500 gems for money, the coin knife (1) and the gem knife (5).
    auto buy = [](const char* door, const char* tile) {
        return std::string(kToLobby kShopTab "5 ") + door + "\n5.5 " + tile + "\n6 " + kOk + "\n";
    };
    HostRun energy("energyPack", 8, buy("122 637", "187 946"));
    HostRun coins("coinPack", 8, buy("360 637", "533 394"));
    // The first coin pack costs 200 gems, more than the player has: the devserver refuses it.
    HostRun refused("refusedPack", 8, buy("360 637", "187 946"));
    HostRun gems("gemPack", 8, buy("598 637", "187 946"));
    // The knife page closes after the reply; the Back tab then leads home.
    HostRun coinKnife("coinKnife", 8, buy("479 842", "533 946") + "7 90 63\n");
    HostRun gemKnife("gemKnife", 8, buy("479 842", "533 394") + "7 90 63\n");
    // The offers door asks the devserver for its list first.
    HostRun offer("offer", 9, kToLobby kShopTab "5 241 842\n6.5 360 935\n7 " + std::string(kOk) + "\n");
    play({&energy, &coins, &refused, &gems, &coinKnife, &gemKnife, &offer});
    ASSERT_FALSE(HasFatalFailure());

    expectOnlyProc(energy, 1, 5, -1, 6, "100");
    json p = expectCountersAgree(energy);
    EXPECT_EQ(field(p, "gem"), 95);
    EXPECT_EQ(field(p, "energy"), 10 + 5 * 20);

    expectOnlyProc(coins, 2, 2, -1, 6, "100");
    p = expectCountersAgree(coins);
    EXPECT_EQ(field(p, "gem"), 98);
    EXPECT_EQ(field(p, "coin"), 200000 + 2 * 5000);

    // The refusal shows the game's "not enough gems" popup and changes no counter.
    expectOnlyProc(refused, 2, 200, -1, 6, "101");
    p = expectCountersAgree(refused);
    EXPECT_EQ(field(p, "gem"), 100);
    EXPECT_EQ(field(p, "coin"), 200000);
    const json* popup = drawnOfClass(refused.tree, "PopupView");
    ASSERT_NE(popup, nullptr) << "no popup after the refusal";
    EXPECT_EQ(textsIn(*popup), std::vector<std::string>{popupMessages[textRow(LangEnglish)][PopupNoGem]});

    p = expectCountersAgree(gems);
    EXPECT_GT(field(p, "gem"), 100);
    {
        std::vector<json> procs = procsOf(gems);
        ASSERT_EQ(procs.size(), 1u);
        EXPECT_EQ(procs[0]["request"].value("PROC_TYPE", ""), "7");
        EXPECT_EQ(procs[0]["request"].value("PROC_STATE", ""), "7");
        EXPECT_EQ(std::stoll(procs[0]["request"].value("PROC_VALUE", "0")), field(p, "gem") - 100);
    }

    // A bought knife is equipped once the reply confirms it: the page closes and the home panel
    // shows it, with the uses the devserver now counts.
    struct KnifeCase {
        const HostRun& run;
        int type, price, index;
        const char* picture;
        const char* currency;
    };
    for (const KnifeCase& k : {KnifeCase{coinKnife, 17, 10000, 1, "Stic.png", "coin"},
                               KnifeCase{gemKnife, 16, 10, 5, "FishBone.png", "gem"}}) {
        SCOPED_TRACE(k.run.name);
        expectOnlyProc(k.run, k.type, k.price, k.index, 17, "100");
        p = expectCountersAgree(k.run);
        EXPECT_EQ(field(p, k.currency), field(kNewPlayer, k.currency) - k.price);
        EXPECT_TRUE(p["knives"].contains(std::to_string(k.index))) << p.dump();
        const json* home = drawnOfClass(k.run.tree, "HomeView");
        ASSERT_NE(home, nullptr);
        EXPECT_FALSE(drawsFrame(*home, "basic.png")) << "still the basic knife";
        if (k.picture) {
            EXPECT_TRUE(drawsFrame(*home, k.picture));
        }
    }

    expectOnlyProc(offer, 18, 7, -1, 18, "100");
    p = expectCountersAgree(offer);
    EXPECT_EQ(field(p, "energy"), 10 + 30);
    EXPECT_EQ(field(p, "coin"), 200000 + 50000);
    EXPECT_EQ(p["knives"].value("3", 0), 25);
}

// The prize a wheel shows under its pointer: the segment whose own turn and the wheel's add up to
// upright. Its icon names the prize's kind, its number the amount.
struct Segment {
    std::string icon, amount;
};
std::optional<Segment> segmentOnTop(const json& tree) {
    const json* wheel = drawnWithFrame(tree, "Lucky_in_frame.png");
    if (!wheel) return std::nullopt;
    const float turned = (*wheel)["rotation"].get<float>();
    for (const json& item : (*wheel)["children"]) {
        if (item.value("class", "") != "LuckyItem") continue;
        float r = std::fmod(item["rotation"].get<float>() + turned, 360.0f);
        if (r < 0) r += 360;
        if (std::min(r, 360 - r) > 1) continue;
        Segment s;
        for (const json& c : item["children"])
            if (c.value("frame", "").rfind("Lucky_icon_", 0) == 0) s.icon = c["frame"];
        std::vector<std::string> n = numbersIn(item);
        if (n.size() == 1) s.amount = n[0];
        return s;
    }
    return std::nullopt;
}

TEST_F(EconomyE2ETest, EachWheelPaysTheSegmentItStopsOnAndTheCountersFollow) {
    // Shop, the lucky wheel, a tab, its spin button; the spin takes 5 s after the go-ahead.
    auto spin = [](const char* tab) {
        return std::string(kToLobby kShopTab "5 479 431\n5.5 ") + tab + "\n6 360 225\n";
    };
    HostRun coin("coinWheel", 12.5, spin("360 1037"), {"--seed", "11"});
    HostRun gem("gemWheel", 12.5, spin("593 1037"), {"--seed", "12"});
    // Without a free spin the free tab offers one for an ad: the host's stand-in plays 1.5 s.
    HostRun ad("adWheel", 14, spin("127 1037"), {"--seed", "13"});
    // The day's bonus confirmed (and its double-up declined) gives a free spin.
    HostRun free("freeWheel", 15,
                 "3.5 360 640\n6 359 375     # the bonus's confirm\n6.5 476 602   # no double-up\n"
                 "7 270 63\n7.5 479 431\n8 360 225\n",
                 {"--seed", "14"});
    play({&coin, &gem, &ad, &free});
    ASSERT_FALSE(HasFatalFailure());

    struct WheelCase {
        const HostRun& run;
        std::vector<std::pair<int, int>> before;  // (type, state) of the transactions before the prize
    };
    const int spinPrice[2] = {-10000, -10};
    for (const WheelCase& w : {WheelCase{coin, {{3, 20}}}, WheelCase{gem, {{7, 21}}}, WheelCase{ad, {}},
                               WheelCase{free, {{3, 8}}}}) {
        SCOPED_TRACE(w.run.name);
        std::vector<json> procs = procsOf(w.run);
        ASSERT_EQ(procs.size(), w.before.size() + 1) << json(procs).dump();
        for (size_t i = 0; i < w.before.size(); ++i) {
            EXPECT_EQ(procs[i]["request"].value("PROC_TYPE", ""), std::to_string(w.before[i].first));
            EXPECT_EQ(procs[i]["request"].value("PROC_STATE", ""), std::to_string(w.before[i].second));
            if (w.before[i].second >= 20) {
                EXPECT_EQ(procs[i]["request"].value("PROC_VALUE", ""),
                          std::to_string(spinPrice[w.before[i].second - 20]));
            }
        }
        const json& prize = procs.back();
        EXPECT_EQ(prize["request"].value("PROC_STATE", ""), "0");
        EXPECT_EQ(prize.value("result", ""), "100");
        std::optional<Segment> shown = segmentOnTop(w.run.tree);
        ASSERT_TRUE(shown) << "no segment under the pointer";
        const std::string type = prize["request"].value("PROC_TYPE", "");
        const std::map<std::string, std::string> iconOf = {
            {"4", "Lucky_icon_energy.png"}, {"3", "Lucky_icon_coin.png"}, {"7", "Lucky_icon_gem.png"}};
        ASSERT_TRUE(iconOf.count(type)) << type;
        EXPECT_EQ(shown->icon, iconOf.at(type));
        EXPECT_EQ(shown->amount, grouped(std::stoll(prize["request"].value("PROC_VALUE", "0"))));
        expectCountersAgree(w.run);
    }
}

TEST_F(EconomyE2ETest, AShopPurchaseMeetsTheShopQuestAndItsClaimPaysTheTablesReward) {
    // The cheapest coin pack, home with the Back tab (page, then hub), the quests, the shop
    // quest's claim.
    const std::string script = kToLobby kShopTab
        "5 360 637\n5.5 533 394\n6 244 602\n"
        "7 90 63\n7.4 90 63\n8 606 994\n9 554 935\n";
    HostRun before("questBefore", 8.8, script), after("questAfter", 10.5, script);
    play({&before, &after});
    ASSERT_FALSE(HasFatalFailure());

    auto shopRow = [](const HostRun& r) -> const json* {
        const json* quests = drawnOfClass(r.tree, "QuestView");
        if (!quests) return nullptr;
        const json* list = drawnOfClass(*quests, "ListView");
        if (!list || (*list)["children"].empty() || (*list)["children"][0]["children"].empty())
            return nullptr;
        return &(*list)["children"][0]["children"][0];
    };
    const json* row = shopRow(before);
    ASSERT_NE(row, nullptr) << "no quest screen";
    EXPECT_TRUE(drawsFrame(*row, "Quest_btn_complete.png")) << "the goal is met: the claim button shows";
    const std::vector<std::string> textBefore = textsIn(*row);

    std::vector<json> procs = procsOf(after);
    ASSERT_EQ(procs.size(), 2u) << json(procs).dump();
    const json& claim = procs[1]["request"];
    EXPECT_EQ(claim.value("PROC_STATE", ""), "19");
    EXPECT_EQ(claim.value("PROC_TYPE", ""), "3");
    EXPECT_EQ(claim.value("PROC_VALUE", ""), "1000");
    EXPECT_EQ(claim.value("PROC_VALUE2", ""), "1");
    EXPECT_EQ(procs[1].value("result", ""), "100");
    EXPECT_TRUE(procs[1]["notes"].empty()) << procs[1]["notes"].dump();
    json p = expectCountersAgree(after);
    EXPECT_EQ(field(p, "coin"), 200000 + 10000 + 1000);
    // The reply rebuilt the open screen from the next step.
    row = shopRow(after);
    ASSERT_NE(row, nullptr) << "the quest screen closed";
    EXPECT_FALSE(drawsFrame(*row, "Quest_btn_complete.png"));
    EXPECT_NE(textsIn(*row), textBefore);
}

TEST_F(EconomyE2ETest, TheNextDaysStartOpensTheBonusWithYesterdayStampedAndCreditsToday) {
    HostRun first("dayOne", 4.5, kToLobby);
    play({&first});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(procsOf(first).size(), 0u) << "the first day's bonus was closed unclaimed";

    // The game's clock follows the server's: a day later, the same device in the same folder.
    control->advanceClock(86400);
    HostRun second("dayTwo", 7, "3.5 360 640\n");
    second.token = first.token;
    second.folder = first.folder;
    play({&second});
    ASSERT_FALSE(HasFatalFailure());

    const json* bonus = drawnOfClass(second.tree, "DateCheckView");
    ASSERT_NE(bonus, nullptr) << "no daily bonus on the new day";
    std::vector<const json*> slots;
    for (const json& c : (*bonus)["children"])
        if (c.value("class", "") == "DateItem") slots.push_back(&c);
    ASSERT_EQ(slots.size(), 6u);
    EXPECT_TRUE(drawsFrame(*slots[0], "DailyBonus_check.png")) << "yesterday is stamped";
    for (size_t i = 1; i < 6; ++i) EXPECT_FALSE(drawsFrame(*slots[i], "DailyBonus_check.png")) << i;
    EXPECT_TRUE(drawsFrame(*bonus, "Btn_confirm.png")) << "the confirm shows after the highlight";

    // Day two's reward in the devserver's table is 5 energy.
    std::vector<json> procs = procsOf(second);
    ASSERT_EQ(procs.size(), 1u) << json(procs).dump();
    EXPECT_EQ(procs[0]["request"].value("PROC_TYPE", ""), "4");
    EXPECT_EQ(procs[0]["request"].value("PROC_VALUE", ""), "5");
    EXPECT_EQ(procs[0]["request"].value("PROC_STATE", ""), "8");
    EXPECT_EQ(numbersIn(*slots[1]), std::vector<std::string>{"5"});
    EXPECT_EQ(field(expectCountersAgree(second), "energy"), 15);
}

// The names and scores of a list in a ranking reply, in order.
std::vector<std::pair<std::string, std::string>> rankRows(const std::string& xml, const std::string& list) {
    std::vector<std::pair<std::string, std::string>> out;
    std::smatch m;
    if (!std::regex_search(xml, m, std::regex("<" + list + ">([\\s\\S]*?)</" + list + ">"))) return out;
    const std::string body = m[1];
    std::regex row("<DATA>[\\s\\S]*?<B>([^<]*)</B>[\\s\\S]*?<E>([^<]*)</E>[\\s\\S]*?</DATA>");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[1], (*it)[2]});
    return out;
}

TEST_F(EconomyE2ETest, TheRankingsShowTheDevserversListsOnBothTabs) {
    const std::string script = kToLobby "4.5 450 63\n6 536 868\n7.5 184 868\n";
    HostRun national("national", 5.8, script), world("world", 7.2, script),
        again("nationalAgain", 8.5, script);
    play({&national, &world, &again});
    ASSERT_FALSE(HasFatalFailure());

    struct TabCase {
        const HostRun& run;
        const char* list;
        const char* tab;
    };
    for (const TabCase& t : {TabCase{national, "LIST_N", "btn_national_selected.png"},
                             TabCase{world, "LIST_W", "btn_world_selected.png"},
                             TabCase{again, "LIST_N", "btn_national_selected.png"}}) {
        SCOPED_TRACE(t.run.name);
        std::string xml;
        int asked = 0;
        const json journal = control->journal(0, "web");
        for (const json& e : journal["entries"])
            if (e.value("path", "") == "rank2.php" && e["request"].value("DEVICE_TOKEN", "") == t.run.user) {
                xml = e["reply"].value("xml", "");
                ++asked;
            }
        EXPECT_EQ(asked, 1) << "one request, whatever the tab";
        auto expected = rankRows(xml, t.list);
        ASSERT_GE(expected.size(), 2u) << xml;

        const json* view = drawnOfClass(t.run.tree, "RankView");
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(drawsFrame(*view, t.tab));
        std::vector<std::pair<std::string, std::string>> shown;
        for (const json* n : e2e::drawnIn(*view)) {
            if (n->value("class", "") != "RankItem") continue;
            std::vector<std::string> texts = textsIn(*n), numbers = numbersIn(*n);
            shown.push_back({texts.empty() ? "" : texts[0], numbers.size() == 2 ? numbers[1] : "?"});
        }
        for (auto& [name, score] : expected) score = grouped(std::stoll(score));
        EXPECT_EQ(shown, expected);
    }
    // The fixed rows: Japan's only in the world list, the requester's own country in both.
    auto names = [](const HostRun& r) {
        std::set<std::string> out;
        for (const json* n : e2e::drawnIn(r.tree))
            if (n->value("class", "") == "RankItem" && !textsIn(*n).empty()) out.insert(textsIn(*n)[0]);
        return out;
    };
    EXPECT_TRUE(names(world).count("Far Away"));
    EXPECT_FALSE(names(national).count("Far Away"));
    EXPECT_TRUE(names(national).count("Home Hero"));
}

// Hostile replies, served by the devserver's faults: each screen still opens (or the game goes on
// without it), nothing is drawn from outside its table, and the program exits cleanly.
class EconomyHostileE2ETest : public EconomyE2ETest {
  protected:
    void TearDown() override {
        control->clearWebFaults();
        control->setConfig({{"newPlayer", kNewPlayer}});
        EconomyE2ETest::TearDown();
    }
    void faultReply(const std::string& endpoint, json ops, bool sticky) {
        json fault = {{"endpoint", endpoint}, {"kind", "elements"}, {"ops", std::move(ops)}};
        if (sticky) fault["sticky"] = true;
        control->addWebFault(fault);
    }
};

// The rows of a list element: `count` plain ones after the hostile ones.
std::string rankXml(size_t count, const std::string& hostile) {
    std::string xml = hostile;
    for (size_t i = 0; i < count; ++i)
        xml += "<DATA><A>" + std::to_string(i + 2) + "</A><B>p" + std::to_string(i) +
               "</B><C>kr</C><D>0</D><E>5</E></DATA>";
    return xml;
}

bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

TEST_F(EconomyHostileE2ETest, AHugeRankingAndOffersOutsideTheCataloguesStillOpenTheirScreens) {
    // Some 6,500 rows on each list (as much as one control request carries), led by rows with a
    // country that is a path, a long nickname of two-byte characters and a 12-digit score.
    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "\xC3\xAB";
    const std::string hostile = "<DATA><A>-1</A><B>" + longName +
                                "</B><C>../../../etc</C><D>-5</D><E>999999999999</E></DATA>"
                                "<DATA><A>1</A><B>x</B><C>KRWX</C><D>0</D><E>-3</E></DATA>";
    json ops = json::array();
    for (const char* list : {"LIST_N", "LIST_W"}) {
        ops.push_back({{"op", "append"}, {"path", list}, {"xml", rankXml(4000, hostile)}});
        ops.push_back({{"op", "append"}, {"path", list}, {"xml", rankXml(2500, "")}});
    }
    faultReply("rank2.php", ops, true);
    // Twelve offers with a knife past the catalogue, unknown item types and out-of-range figures.
    json offerOps = json::array({{{"op", "remove"}, {"path", "LIST/DATA"}, {"all", true}}});
    for (int i = 0; i < 12; ++i)
        offerOps.push_back(
            {{"op", "append"},
             {"path", "LIST"},
             {"xml", "<DATA><INDEX>" + std::to_string(i - 1) +
                         "</INDEX><ITEM_1_TYPE>-1</ITEM_1_TYPE><ITEM_1_VALUE>-50</ITEM_1_VALUE>"
                         "<ITEM_2_TYPE>9</ITEM_2_TYPE><ITEM_2_VALUE>123456789012</ITEM_2_VALUE>"
                         "<ITEM_3_TYPE>" +
                         std::string(i % 2 ? "40" : "-1") +
                         "</ITEM_3_TYPE><ITEM_3_VALUE>-7</ITEM_3_VALUE>"
                         "<TOTAL_PRICE>-1</TOTAL_PRICE><SALE_PER>400</SALE_PER></DATA>"}});
    faultReply("get_special_list.php", offerOps, true);

    HostRun national("hugeNational", 6, kToLobby "4.5 450 63\n");
    HostRun world("hugeWorld", 7.5, kToLobby "4.5 450 63\n6.5 536 868\n");
    HostRun offers("badOffers", 7, kToLobby kShopTab "5 241 842\n");
    play({&national, &world, &offers});
    ASSERT_FALSE(HasFatalFailure());

    for (const HostRun* r : {&national, &world}) {
        SCOPED_TRACE(r->name);
        const json* view = drawnOfClass(r->tree, "RankView");
        ASSERT_NE(view, nullptr) << "the rankings did not open";
        const json* list = drawnOfClass(*view, "ListView");
        ASSERT_NE(list, nullptr);
        const size_t rows = (*list)["children"][0]["children"].size();
        EXPECT_GT(rows, 100u);
        EXPECT_LE(rows, 1000u) << "a list keeps at most 1,000 rows";
        for (const json* n : e2e::drawnIn(*view)) {
            const std::string frame = n->value("frame", "");
            EXPECT_EQ(frame.find(".."), std::string::npos) << frame;
            EXPECT_NE(frame, "country/krwx.png");
            if (n->value("class", "") == "Label" || n->value("class", "") == "Text") {
                const std::string text = (*n)["text"];
                EXPECT_LE(text.size(), 79u);
                EXPECT_TRUE(validUtf8(text)) << "a nickname cut inside a character";
            }
        }
    }

    const json* special = drawnOfClass(offers.tree, "ShopSpecialView");
    ASSERT_NE(special, nullptr) << "the offers did not open";
    size_t tiles = 0;
    for (const json* n : e2e::drawnIn(*special))
        if (n->value("class", "") == "ShopSpecialItem") ++tiles;
    EXPECT_EQ(tiles, 10u) << "at most ten offers are kept";
}

TEST_F(EconomyHostileE2ETest, OutOfRangeBalancesAndAHugeNicknameStillOpenTheLobby) {
    // Negative and 12-digit balances from the registration.
    faultReply("device.php",
               json::array({{{"op", "set"}, {"path", "F1"}, {"text", "-5"}},
                            {{"op", "set"}, {"path", "F2"}, {"text", "123456789012"}},
                            {{"op", "set"}, {"path", "F3"}, {"text", "-2147483649"}}}),
               false);
    HostRun amounts("badAmounts", 5, kToLobby);
    play({&amounts});
    ASSERT_FALSE(HasFatalFailure());

    // A nickname of some 256 KB of two-byte characters.
    std::string name;
    while (name.size() < 250000) name += "\xC3\xAB";
    faultReply("device.php",
               json::array({{{"op", "remove"}, {"path", "C"}},
                            {{"op", "append"}, {"path", ""}, {"xml", "<C>" + name + "</C>"}}}),
               false);
    HostRun nickname("hugeNickname", 5, kToLobby);
    play({&nickname});
    ASSERT_FALSE(HasFatalFailure());

    for (const HostRun* r : {&amounts, &nickname}) {
        SCOPED_TRACE(r->name);
        const json* home = drawnOfClass(r->tree, "HomeView");
        ASSERT_NE(home, nullptr) << "no lobby";
        const json* main = drawnOfClass(r->tree, "MainView");
        for (const char* counter : {"Main_Top_Energy.png", "Main_Top_Coin.png", "Main_Top_Gem.png"}) {
            const json* item = drawnWithFrame(*main, counter);
            ASSERT_NE(item, nullptr) << counter;
            std::vector<std::string> shown = numbersIn(*item);
            ASSERT_EQ(shown.size(), 1u) << counter;
            EXPECT_LE(shown[0].size(), 13u) << counter << " " << shown[0];
        }
    }
    std::vector<std::string> texts = textsIn(*drawnOfClass(nickname.tree, "HomeView"));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("\xC3\xAB", 0), 0u) << "the registration's nickname: " << texts[0];
    EXPECT_LE(texts[0].size(), 79u);
    EXPECT_TRUE(validUtf8(texts[0])) << "the nickname was cut inside a character";
}

TEST_F(EconomyHostileE2ETest, QuestStepsPastEveryTableShowTheQuestsAsDone) {
    json player = kNewPlayer;
    player["quests"] = json::array({{0, 0}, {50, 1}, {50, 5}, {50, 0}, {50, 2}});
    control->setConfig({{"newPlayer", player}});
    HostRun quests("questSteps", 5.5, kToLobby "4.5 606 994\n");
    play({&quests});
    ASSERT_FALSE(HasFatalFailure());

    const json* view = drawnOfClass(quests.tree, "QuestView");
    ASSERT_NE(view, nullptr) << "the quests did not open";
    const json* list = drawnOfClass(*view, "ListView");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ((*list)["children"][0]["children"].size(), 4u);
    EXPECT_FALSE(drawsFrame(*view, "Quest_btn_complete.png")) << "nothing to claim past the last step";
    for (const json& row : (*list)["children"][0]["children"]) EXPECT_FALSE(textsIn(row).empty());
}

}  // namespace
