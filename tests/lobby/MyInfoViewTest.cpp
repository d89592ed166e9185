// The profile screen on the real scene: what it shows of the profile figures, its nickname box,
// and the two ways its confirm button goes (an unchanged name closes, a changed one is reloaded,
// copied, saved and sent, in that order).
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "LobbyScreenTest.h"
#include "engine/FileUtils.h"
#include "engine/Utf8.h"
#include "lobby/MyInfoView.h"
#include "text/TextTable.h"
#include "ui/CustomButton.h"
#include "ui/PopupView.h"

using namespace engine;
using namespace lobbytest;
using webtest::base64;

namespace {

// Builds the server's answer to a rename. The tests use code 100 for yes and 101 for a refusal;
// the name goes back as USER_ID, which need not be the name that was sent.
std::string procReply(const std::string& code, const std::string& name) {
    return "<RESPONSE><RESULT_CODE>" + code +
           "</RESULT_CODE><PROC_TYPE>6</PROC_TYPE><PROC_STATE>1</PROC_STATE><USER_ENERGY>5</USER_ENERGY>"
           "<USER_ID>" +
           name +
           "</USER_ID><USER_GEM>1</USER_GEM><USER_COIN>2</USER_COIN><USER_LEVEL>0</USER_LEVEL></RESPONSE>";
}

// Fixture that opens the real profile screen over the home screen. The tests arrange the figures
// and the name in GS first, then open the screen, and read the outcome from the view, from GS,
// from the screen stack and from the recorded requests.
class MyInfoViewTest : public LobbyScreenTest {
  protected:
    // The base set-up runs first because the lines after it already write through GS.
    void SetUp() override {
        LobbyScreenTest::SetUp();
        // The frame sizes feed the expected positions: half of 246 by 84 is the 123 and 42 added
        // to the confirm button's corner, half of 76 by 56 is the 38 and 28 of the rename button,
        // and half of the 224 wide bar is the 112 where the percentage is centred.
        registerFrame("Main_Level_Bg.png", 224, 30);
        registerFrame("Btn_confirm.png", 246, 84);
        registerFrame("Btn_Rename.png", 76, 56);
        // Each test starts from this name unless it sets another, so confirming "Knifer" is no
        // change and confirming "Blade" is one.
        std::strcpy(GS->myNickname, "Knifer");
        GS->maxEnergy = 10;
    }
    // Closing the screen sets the myInfoView member back to null, so a test that loops closes the
    // screen at the end of a pass and takes a new pointer from here in the next.
    MyInfoView* openProfile() { return open(GS->mainView->myInfoView, ScreenMyInfo); }
    // Tag 10 is the rename button and tag 20 the confirm button. The search starts at the panel,
    // and the result is null when the tag is missing or belongs to something other than a
    // CustomButton.
    CustomButton* button(MyInfoView* v, int tag) {
        return dynamic_cast<CustomButton*>(engine::testing::findByTag(v->panel, tag));
    }
    // Types a new name into the box as the player would: the rename button, then the keys.
    void typeName(MyInfoView* v, const std::string& text) {
        tapOn(button(v, 10));
        while (!v->nicknameBox->getText().empty()) v->nicknameBox->deleteBackward();
        // The old name has been deleted key by key before this, so the box ends up holding the new
        // text alone and the old letters take no share of the twelve characters allowed.
        v->nicknameBox->insertText(text);
        // Editing is ended here, so the tap on confirm that follows finds a finished name and no
        // open keyboard.
        v->nicknameBox->finishEditing(true);
    }
    // Needs at least one request to have gone out, since the index is the count less one. A body
    // that is not JSON gives a discarded value instead of an exception, so the comparison in the
    // test fails and the run goes on.
    nlohmann::json lastBody() const {
        return nlohmann::json::parse(json(env.http.count() - 1), nullptr, false);
    }
    // Asks both the member and the scene tree, so a view that was removed but is still pointed to,
    // or the reverse, does not count as shown.
    bool profileShown() const {
        return GS->mainView->myInfoView != nullptr && !engine::testing::findAllOf<MyInfoView>(GS).empty();
    }
};

TEST_F(MyInfoViewTest, BuildsTheModalPanelWithEveryPartInItsPlace) {
    GS->userLevel = 37;
    // The fraction tells the two uses apart: the gauge takes 42.9 as it is, while the number shows
    // 42, where rounding would have given 43.
    GS->levelPercent = 42.9f;
    MyInfoView* v = openProfile();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getContentSize(), Size(720, 1280));

    // First the dim layer that swallows touches, then the three images; the last is the panel.
    auto* dim = dynamic_cast<ui::Layout*>(v->getChildren().at(0));
    ASSERT_NE(dim, nullptr);
    EXPECT_TRUE(dim->isTouchEnabled());
    EXPECT_EQ(dim->getBackGroundColorOpacity(), 200);
    EXPECT_EQ(dim->getContentSize(), Size(720, 1280));
    const char* images[] = {"myinfo_bg.png", "MyInfo_text.png", "MyInfo_List_text.png"};
    // Child 0 is the dim layer, so image i is child i + 1, and the last one, child 3, is the panel
    // that carries the rest.
    for (int i = 0; i < 3; ++i) {
        auto* s = dynamic_cast<Sprite*>(v->getChildren().at(i + 1));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getSpriteFrameName(), images[i]);
        EXPECT_EQ(s->getAnchorPoint(), Vec2::ZERO);
        EXPECT_EQ(s->getPosition(), Vec2(37, 268));
    }
    EXPECT_EQ(v->panel, v->getChildren().at(3));

    // Filled in after the screen is built because the two percent signs depend on the width of the
    // digits before them. The win rate is anchored at its left edge and its sign is its own child,
    // so the sign starts at the full width. The level percentage is centred on 112 and its sign is
    // a child of the bar, so the sign starts at 112 plus half the width.
    struct Placed {
        const char* frame;
        Node* parent;
        Vec2 position;
    } placed[] = {
        {"Main_Profile_Default.png", v->panel, {59, 531}},
        {"Profile_Blue.png", v->panel, {51, 523}},
        {"Main_Level_Bg.png", v->panel, {263, 539}},
        {"Main_Level_Icon.png", v->panel, {238, 526}},
        {"Shop_Number_percent.png", v->winRateNumber, {v->winRateNumber->getContentSize().width, 0}},
        {"Money_Number_percent.png", v->levelBar, {112 + v->percentNumber->getContentSize().width / 2, 12}},
    };
    for (const Placed& p : placed) {
        Node* n = engine::testing::findByFrameName(v, p.frame);
        ASSERT_NE(n, nullptr) << p.frame;
        // A position is relative to the parent, so the parent has to be right for the position
        // check below to mean anything.
        EXPECT_EQ(n->getParent(), p.parent) << p.frame;
        EXPECT_EQ(n->getAnchorPoint(), Vec2::ZERO) << p.frame;
        EXPECT_EQ(n->getPosition(), p.position) << p.frame;
    }

    // The level: a bar gauge filling from the left, the whole percentage centred on the bar, the
    // level number with its narrower advance.
    EXPECT_EQ(v->levelGauge->getParent(), v->levelBar);
    EXPECT_EQ(v->levelGauge->getPosition(), Vec2(0, 3));
    EXPECT_EQ(v->levelGauge->getAnchorPoint(), Vec2::ZERO);
    EXPECT_EQ(v->levelGauge->getType(), ProgressTimer::Type::Bar);
    EXPECT_EQ(v->levelGauge->getMidpoint(), Vec2::ZERO);
    // A change rate of (1, 0) lets the bar grow in width only, and the midpoint at zero fixes the
    // left end as the side it grows from.
    EXPECT_EQ(v->levelGauge->getBarChangeRate(), Vec2(1, 0));
    EXPECT_FLOAT_EQ(v->levelGauge->getPercentage(), 42.9f);
    EXPECT_EQ(v->levelGauge->getSprite()->getSpriteFrameName(), "Main_Level_Gauge.png");
    EXPECT_EQ(shownDigits(v->percentNumber), "42");
    EXPECT_EQ(v->percentNumber->style, NumberMoney);
    EXPECT_EQ(v->percentNumber->getPosition(), Vec2(112, 12));
    EXPECT_EQ(v->percentNumber->getAnchorPoint(), Vec2(0.5f, 0));
    EXPECT_EQ(shownDigits(v->levelNumber), "37");
    EXPECT_EQ(v->levelNumber->style, NumberLevel);
    EXPECT_FLOAT_EQ(v->levelNumber->advance, 0.9f);
    EXPECT_EQ(v->levelNumber->getParent(), v->panel);
    EXPECT_EQ(v->levelNumber->getPosition(), Vec2(274, 544));

    // The figures, one under the other.
    const std::pair<NumberSprite*, float> figures[] = {{v->rankNumber, 440},
                                                       {v->gamesNumber, 368},
                                                       {v->winsNumber, 296},
                                                       {v->winRateNumber, 224},
                                                       {v->winingNumber, 152}};
    for (const auto& [n, y] : figures) {
        // The rank number is left out for a rank of -1, so the pointer is checked before it is
        // used.
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->style, NumberProfile);
        EXPECT_FALSE(n->commas);
        EXPECT_EQ(n->getPosition(), Vec2(332, y));
        EXPECT_EQ(n->getAnchorPoint(), Vec2::ZERO);
    }

    // The buttons are centred on the rectangles they were given.
    EXPECT_EQ(button(v, 20)->getPosition(), Vec2(200 + 123, 25 + 42));
    EXPECT_EQ(button(v, 20)->getNormalImage().name, "Btn_confirm.png");
    EXPECT_EQ(button(v, 10)->getPosition(), Vec2(569 + 38, 609 + 28));
    EXPECT_EQ(button(v, 10)->getNormalImage().name, "Btn_Rename.png");
    EXPECT_TRUE(button(v, 10)->isPressedActionEnabled());

    ui::EditBox* box = v->nicknameBox;
    // Looked up by tag from the view to show that the member and the tagged node are the same box.
    EXPECT_EQ(engine::testing::findByTag(v, 400), box);
    EXPECT_EQ(box->getParent(), v->panel);
    EXPECT_EQ(box->getContentSize(), Size(383, 56));
    EXPECT_EQ(box->getAnchorPoint(), Vec2::ZERO);
    EXPECT_EQ(box->getPosition(), Vec2(236, 604));
    EXPECT_EQ(box->getBackground()->getImage().name, "Name_Input.png");
    EXPECT_EQ(box->getText(), "Knifer");
    // The limit holds for typing only. A text set by the program may be longer, which the tests
    // with long names rely on.
    EXPECT_EQ(box->getMaxLength(), 12);
    EXPECT_FLOAT_EQ(box->getFontSize(), 30);
    EXPECT_EQ(box->getFontColor(), Color4B::WHITE);
    // The English hint, which is also the one a damaged language falls back to.
    EXPECT_EQ(box->getPlaceHolder(), "Enter a nickname.");
    EXPECT_EQ(box->getPlaceholderFontColor(), Color4B::WHITE);
    EXPECT_EQ(box->getInputFlag(), ui::EditBox::InputFlag::INITIAL_CAPS_SENTENCE);
    EXPECT_EQ(box->getInputMode(), ui::EditBox::InputMode::EMAIL_ADDRESS);
    EXPECT_EQ(box->getReturnType(), ui::EditBox::KeyboardReturnType::DONE);
    EXPECT_EQ(box->getDelegate(), v);
}

// The rate is wins times 100 over games with the fraction dropped: 3 of 7 is 42.86 and shows 42, 1
// of 3 shows 33. With no games there is no division and the rate is 0. INT32_MAX wins in one game
// would come to a hundred times the int range, so the rate stops at 2147483647. Of the ranks, -1
// alone hides the number; -2 is shown.
TEST_F(MyInfoViewTest, StatisticsAsTheProfileReplyLeftThem) {
    struct Case {
        int32_t wins, games, rank, wining;
        const char* rate;  // null: not shown
        const char* rankShown;
    } cases[] = {
        {0, 0, -1, 0, "0", nullptr},  // no games: a rate of 0; unranked: no rank at all
        {3, 7, 0, 2, "42", "0"},      // truncated, not rounded; rank 0 is shown
        {7, 7, 5, 7, "100", "5"},
        {1, 3, 12345, 1, "33", "12345"},
        {INT32_MAX, 1, -2, 0, "2147483647", "-2"},  // figures beyond belief stay inside the int range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wins) + "/" + std::to_string(c.games));
        // All four figures are set before the screen opens, since nothing here asks an open screen
        // to refresh.
        GS->userWins = c.wins;
        GS->userTotalGames = c.games;
        GS->myRank = c.rank;
        GS->userWining = c.wining;
        MyInfoView* v = openProfile();
        EXPECT_EQ(shownDigits(v->winRateNumber), c.rate);
        EXPECT_EQ(shownDigits(v->winsNumber), std::to_string(c.wins));
        EXPECT_EQ(shownDigits(v->gamesNumber), std::to_string(c.games));
        EXPECT_EQ(shownDigits(v->winingNumber), std::to_string(c.wining));
        if (c.rankShown) {
            ASSERT_NE(v->rankNumber, nullptr);
            EXPECT_EQ(shownDigits(v->rankNumber), c.rankShown);
        } else {
            EXPECT_EQ(v->rankNumber, nullptr);
            // Counting the sprites shows that the rank was really not built, and not merely left
            // out of the member. The search goes below the panel's direct children, since the
            // percentage sits inside the level bar.
            EXPECT_EQ(engine::testing::findAllOf<NumberSprite>(v->panel).size(), 6u)
                << "level, percentage, four figures";
        }
        back();
    }
}

// The code is lowered before the lookup, so "KR" and "kr" find the same picture. "ZZ" has the
// right form but no file; the path, the single letter and the empty code give no flag either.
TEST_F(MyInfoViewTest, TheFlagComesOnlyFromAPlainCodeWithAPictureFile) {
    // A flag picture for "kr" in a resource folder of the test's own.
    std::string root = env.writableDir() + "res/";
    std::filesystem::create_directories(root + "country");
    const unsigned char png[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                   'I',  'H', 'D', 'R', 0,    0,    0,    72,   0, 0, 0, 48};
    webtest::writeFile(root + "country/kr.png", png, sizeof png);
    // The resource root belongs to a shared instance, so the old one is remembered here and put
    // back after the last case, or later tests would look for their files in this folder.
    std::string before = FileUtils::getInstance()->getResourceRoot();
    FileUtils::getInstance()->setResourceRoot(root);

    struct Case {
        const char* code;
        bool flag;
    } cases[] = {{"KR", true}, {"kr", true}, {"ZZ", false}, {"../../x", false}, {"K", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        GS->countryCode = c.code;
        MyInfoView* v = openProfile();
        if (c.flag) {
            ASSERT_NE(v->flag, nullptr);
            EXPECT_EQ(v->flag->getFileName(), "country/kr.png");
            EXPECT_EQ(v->flag->getParent(), v->panel);
            EXPECT_FLOAT_EQ(v->flag->getScale(), 0.8333f);
            EXPECT_EQ(v->flag->getAnchorPoint(), Vec2::ZERO);
            EXPECT_EQ(v->flag->getPosition(), Vec2(50, 515));
        } else {
            EXPECT_EQ(v->flag, nullptr);
        }
        // Nothing on the screen is drawn from a file other than the flag.
        auto files = engine::testing::findAll(v, [](Node* n) {
            auto* s = dynamic_cast<Sprite*>(n);
            return s && !s->getFileName().empty();
        });
        EXPECT_EQ(files.size(), c.flag ? 1u : 0u);
        back();
    }
    FileUtils::getInstance()->setResourceRoot(before);
}

// Languages count from 1 and table rows from 0, so language 1 reads row 0 and language 8 row 7.
// Entry 3 of a row is the hint.
TEST_F(MyInfoViewTest, TheHintFollowsTheLanguageAndADamagedOneReadsEnglish) {
    for (int language = LangEnglish; language <= LangSpanish; ++language) {
        GS->saveBlock.language = language;
        MyInfoView* v = openProfile();
        EXPECT_EQ(v->nicknameBox->getPlaceHolder(), popupMessages[language - 1][3]) << language;
        back();
    }
    // 0 and 9 lie just outside the range on either side, the others far outside. Each of them less
    // one would be a row the table does not have.
    for (int damaged : {0, 9, -3, 1000}) {
        GS->saveBlock.language = damaged;
        MyInfoView* v = openProfile();
        EXPECT_EQ(v->nicknameBox->getPlaceHolder(), "Enter a nickname.") << damaged;
        back();
    }
}

TEST_F(MyInfoViewTest, AnUnchangedNameClosesTheScreenJustAsTheBackKeyDoes) {
    FileWrites saves(env.writableDir(), "game4.dat");
    // Without a working watch the count would stay 0 whatever happened, and the "no save" check at
    // the end would prove nothing.
    ASSERT_TRUE(saves.watching());
    // A name longer than the box lets anyone type, as the server may give it: shown whole, and
    // not a change.
    const char* const longName = "A-name-of-twenty-one";
    // Twenty characters against a limit of twelve. Were the box to cut the name, confirm would see
    // a different text and send a rename nobody asked for.
    std::strcpy(GS->myNickname, longName);
    for (bool byConfirm : {true, false}) {
        SCOPED_TRACE(byConfirm ? "confirm" : "back key");
        MyInfoView* v = openProfile();
        // Holds the view past its closing, so that its parent can still be read below.
        RefPtr<MyInfoView> keep(v);
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenMyInfo}));
        EXPECT_EQ(v->nicknameBox->getText(), longName);
        // Taken afresh in each pass because the host's count runs on over both; the difference is
        // what this closing added.
        int menuBars = host.count("menubar");
        if (byConfirm)
            tapOn(button(v, 20));
        else
            env.pressBack();
        EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
        EXPECT_EQ(v->getParent(), nullptr);
        EXPECT_EQ(GS->mainView->myInfoView, nullptr);
        // Confirm asks the host to hide its bars even when nothing has changed, while the back key
        // does not.
        EXPECT_EQ(host.count("menubar") - menuBars, byConfirm ? 1 : 0);
        EXPECT_STREQ(GS->myNickname, longName);
    }
    // These counts cover both passes, so neither way of closing may have sent or saved anything.
    EXPECT_EQ(env.http.count(), 0u) << "no request";
    EXPECT_EQ(saves.count(), 0) << "no save";
    EXPECT_TRUE(GS->openPopups.empty());
}

// Records each request as it goes out, with how often the save file had been written and the
// host asked to hide its bars by then.
struct WatchedSends {
    // One request frozen at the moment it went out. The two counts prove the order of events,
    // which the totals at the end of the test could not.
    struct Sent {
        network::HttpTransfer transfer;
        uint64_t id = 0;
        // Kept so that the test can answer when it likes; until it is called the request stays
        // open.
        network::HttpTransport::Done done;
        int savesBefore = 0;
        int menuBarsBefore = 0;
    };
    // Both must be set before the first request, since start calls them and calling an empty
    // std::function throws.
    std::function<int()> saves, menuBars;
    std::vector<Sent> sent;
};

// Stands in for the network and never answers by itself. The record is shared with the test,
// because the client owns the transport while the test has to read what it saw.
class WatchingTransport : public network::HttpTransport {
  public:
    explicit WatchingTransport(std::shared_ptr<WatchedSends> watch) : _watch(std::move(watch)) {}
    void start(uint64_t id, network::HttpTransfer transfer, Done done) override {
        _watch->sent.push_back(
            {std::move(transfer), id, std::move(done), _watch->saves(), _watch->menuBars()});
    }

  private:
    std::shared_ptr<WatchedSends> _watch;
};

TEST_F(MyInfoViewTest, AChangedNameIsReloadedCopiedSavedAndSentInThatOrder) {
    // On disk: this device's profile in Korean with switch 1 off. In memory: other options, which
    // the reload must drop before the save.
    std::vector<char> disk = webtest::profileFile(host.token, LangKorean, 3, 1767225600);
    // Makes the file differ from memory in this switch as well: 0 on disk against the 1 set below.
    webtest::put<int32_t>(disk, 268, 0);
    webtest::writeFile(savePath("game4.dat"), disk.data(), disk.size());
    GS->saveBlock.language = LangRussian;
    GS->saveBlock.optionSwitch1 = 1;
    GS->saveBlock.knifeIndex = 7;

    // Created after the test has written the file itself, so that write is not counted as a save
    // by the screen.
    FileWrites saves(env.writableDir(), "game4.dat");
    auto watch = std::make_shared<WatchedSends>();
    watch->saves = [&saves] { return saves.count(); };
    watch->menuBars = [this] { return host.count("menubar"); };
    // The old client is dropped before the factory is set, so the next use builds a new client on
    // the watching transport.
    network::HttpClient::destroyInstance();
    network::HttpClient::setTransportFactory([watch] { return std::make_unique<WatchingTransport>(watch); });

    MyInfoView* v = openProfile();
    typeName(v, "Blade");
    tapOn(button(v, 20));

    // The tap alone sends the request, with no step in between, and the record is read only once
    // it is known to exist.
    ASSERT_EQ(watch->sent.size(), 1u);
    const WatchedSends::Sent& sent = watch->sent[0];
    EXPECT_EQ(sent.savesBefore, 1) << "saved once, before the request";
    EXPECT_EQ(sent.menuBarsBefore, 0) << "the bars are hidden after the request";
    EXPECT_EQ(host.count("menubar"), 1);
    EXPECT_EQ(saves.count(), 1);
    // Comparing the whole file shows that the reload came before the save: saving the block from
    // memory would have written Russian, the switch on and knife 7.
    EXPECT_EQ(webtest::readFile(savePath("game4.dat")), disk) << "the block saved is the one reloaded";
    EXPECT_EQ(GS->saveBlock.language, LangKorean);
    // The name is already changed in memory while the answer is still outstanding.
    EXPECT_STREQ(GS->myNickname, "Blade");

    EXPECT_NE(sent.transfer.url.find("proc.php"), std::string::npos);
    // The body travels encrypted, so it is decrypted before it is parsed. Its numbers are sent as
    // strings, hence the quotes in the checks below.
    auto body = nlohmann::json::parse(
        webtest::decryptBody(std::string(sent.transfer.body.begin(), sent.transfer.body.end())), nullptr,
        false);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body["PROC_TYPE"], "6");
    EXPECT_EQ(body["PROC_VALUE"], "0");
    EXPECT_EQ(body["PROC_VALUE2"], "0");
    EXPECT_EQ(body["PROC_STATE"], "1");
    EXPECT_EQ(body["USER_ID"], "Blade");

    // The screen waits under the request's overlay; the server's yes closes it.
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenMyInfo}));
    EXPECT_TRUE(GS->loadingView->isVisible());
    EXPECT_TRUE(profileShown());
    network::HttpResult ok;
    ok.succeeded = true;
    ok.code = 200;
    // This test answers through the transport itself, so it has to encode the reply in base64 on
    // its own.
    std::string reply = base64(procReply("100", "Blade"));
    ok.data.assign(reply.begin(), reply.end());
    // The answer carries the id of the request it belongs to, and one step runs before the result
    // is checked.
    sent.done(sent.id, std::move(ok));
    env.step();
    EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
    EXPECT_EQ(GS->mainView->myInfoView, nullptr);
    EXPECT_FALSE(GS->loadingView->isVisible());
    EXPECT_STREQ(GS->myNickname, "Blade");
    EXPECT_TRUE(GS->openPopups.empty());
}

// The cut falls on a whole character at or below 79 bytes. Two-byte letters fit 39 times, giving
// 78; one byte and 26 three-byte letters give exactly 79; four-byte ones fit 19 times, giving 76.
// An empty text and one with spaces and angle brackets pass unchanged.
TEST_F(MyInfoViewTest, WhatTheBoxHoldsIsSentAsItIsWithinSeventyNineBytes) {
    std::string twoByte, threeByte = "a", fourByte;
    for (int i = 0; i < 100; ++i) twoByte += "\xC3\xA9";       // é
    for (int i = 0; i < 66; ++i) threeByte += "\xEA\xB0\x80";  // 가
    // Brings this text to 200 bytes, 1 + 66 * 3 + 1, the same length as the other long ones.
    threeByte += "b";
    for (int i = 0; i < 50; ++i) fourByte += "\xF0\x9F\x98\x80";  // an emoji
    struct Case {
        std::string text;  // pasted or composed: the twelve-character limit does not hold it
        size_t kept;       // bytes kept in the nickname
    } cases[] = {
        {twoByte, 78}, {threeByte, 79}, {fourByte, 76}, {std::string(200, 'x'), 79}, {"", 0}, {" <none> ", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        // Reset in each pass so that the text always differs from the current name and confirm
        // takes the sending path.
        std::strcpy(GS->myNickname, "Knifer");
        MyInfoView* v = openProfile();
        // Set directly, since typing would stop at twelve characters and never come near the byte
        // limit.
        v->nicknameBox->setText(c.text);
        tapOn(button(v, 20));
        std::string kept = GS->myNickname;
        EXPECT_EQ(kept.size(), c.kept);
        EXPECT_EQ(kept, c.text.substr(0, c.kept));
        // A cut through the middle of a character would fail here even with the right number of
        // bytes.
        EXPECT_TRUE(utf8::isValid(kept));
        EXPECT_EQ(lastBody()["USER_ID"], kept);
        // The yes closes the screen, which lets the next pass open a new one.
        reply(env.http.count() - 1, procReply("100", "Renamed"));
        EXPECT_FALSE(profileShown());
    }
}

// The new name is copied before sending. A refusal still carries a USER_ID, which replaces it, so
// "Echoed" stands; without any reply nothing replaces it and "Blade" stays. Neither case goes back
// to "Knifer".
TEST_F(MyInfoViewTest, ARefusedRenameKeepsTheServersEchoAndAFailedOneTheNewName) {
    struct Case {
        const char* what;
        bool answered;
        const char* nickname;
    } cases[] = {{"refused", true, "Echoed"}, {"no reply", false, "Blade"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::strcpy(GS->myNickname, "Knifer");
        MyInfoView* v = openProfile();
        typeName(v, "Blade");
        tapOn(button(v, 20));
        // The rename is the latest request, and this index stays valid while it is answered or
        // failed.
        size_t request = env.http.count() - 1;
        if (c.answered) {
            reply(request, procReply("101", "Echoed"));
        } else {
            env.http.fail(request, "connection refused");
            env.step();
        }
        EXPECT_STREQ(GS->myNickname, c.nickname);
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenMyInfo, ScreenPopup}));
        ASSERT_EQ(GS->openPopups.size(), 1u);
        EXPECT_EQ(GS->openPopups[0]->popupCode, PopupNetworkError);
        EXPECT_TRUE(profileShown()) << "the profile stays under the popup";
        // The first back closes the popup, the second the profile beneath it.
        back();
        back();
        EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
    }
}

TEST_F(MyInfoViewTest, OnlyALiftOnTheConfirmButtonCounts) {
    MyInfoView* v = openProfile();
    // A changed name makes a wrongly accepted touch visible, as it would send a request and alter
    // the nickname.
    v->nicknameBox->setText("Blade");
    CustomButton* confirm = button(v, 20);
    for (auto type : {ui::Widget::TouchEventType::BEGAN, ui::Widget::TouchEventType::MOVED,
                      ui::Widget::TouchEventType::CANCELED})
        v->touchEvent(confirm, type);
    // Pressed on the button, lifted off it: cancelled.
    Vec2 centre = confirm->getParent()->convertToWorldSpace(confirm->getPosition());
    // The lift is 300 above the centre, far beyond the button's half height of 42.
    env.touchBegin(centre.x, centre.y);
    env.touchEnd(centre.x, centre.y + 300);
    EXPECT_EQ(env.http.count(), 0u);
    // Confirm asks for this on both of its ways, so zero means that neither was taken.
    EXPECT_EQ(host.count("menubar"), 0);
    EXPECT_STREQ(GS->myNickname, "Knifer");
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenMyInfo}));
}

TEST_F(MyInfoViewTest, TheRenameButtonOpensTheKeyboardWhichClosesWithTheScreen) {
    MyInfoView* v = openProfile();
    tapOn(button(v, 10));
    EXPECT_TRUE(v->nicknameBox->isEditing());
    EXPECT_EQ(ui::EditBox::getActive(), v->nicknameBox);

    // Typing stops at twelve characters, whatever their bytes.
    while (!v->nicknameBox->getText().empty()) v->nicknameBox->deleteBackward();
    // Eighteen characters go in, two of three bytes and sixteen letters. Twelve stay, the two and
    // the letters up to j, which make 16 bytes.
    v->nicknameBox->insertText(
        "\xEA\xB0\x80\xEA\xB0\x80"
        "abcdefghijklmnop");
    EXPECT_EQ(v->nicknameBox->getText(),
              "\xEA\xB0\x80\xEA\xB0\x80"
              "abcdefghij");

    // Back with the keyboard up: nothing typed afterwards reaches the closed screen.
    back();
    EXPECT_EQ(v->getParent(), nullptr);
    EXPECT_EQ(ui::EditBox::getActive(), nullptr);
    EXPECT_FALSE(v->nicknameBox->isEditing());
    env.step();
    EXPECT_TRUE(engine::testing::findAllOf<MyInfoView>(GS).empty());
    // A name typed but not confirmed is dropped with the screen and sends nothing.
    EXPECT_EQ(env.http.count(), 0u);
}

}  // namespace
