// The frame every web request and reply goes through: the body on the wire, the overlay, the
// watchdog and the judging of replies.
#include <nlohmann/json.hpp>

#include "WebTestSupport.h"
#include "engine/HttpClient.h"
#include "lobby/TitleView.h"
#include "ui/LoadingView.h"

using namespace webtest;
using engine::network::HttpClient;
using engine::network::HttpRequest;

namespace {

using WebTransportTest = WebTest;

// The body is compared as one exact string, so the order of the keys and the quotes around "2"
// count as much as the values do.
TEST_F(WebTransportTest, RegistrationPostsTheEncryptedJsonOfTheHostsAnswers) {
    size_t i = startRegistration();
    const auto& sent = env.http.request(i);
    EXPECT_EQ(sent.url, std::string(kWebApi) + "/tz/view/api/device.php");
    EXPECT_EQ(sent.type, HttpRequest::Type::POST);
    EXPECT_TRUE(sent.headers.empty());
    EXPECT_EQ(json(i),
              R"({"DEVICE_TOKEN":"device-token-0001","GOOGLE_ID":"g-1001","GOOGLE_NAME":"Player One",)"
              R"("COUNTRY_CODE":"KR","APP_TARGET":"2"})");
    // From here to the end are the marks of a request in flight: its kind, the overlay, and a
    // watchdog that starts counting at zero.
    EXPECT_EQ(GS->pendingRequest, RequestDevice);
    EXPECT_TRUE(GS->loadingShown);
    EXPECT_TRUE(GS->loadingView->isVisible());
    EXPECT_TRUE(GS->isScheduled(&GameScene::netCheck));
    EXPECT_EQ(GS->netCheckTicks, 0);
}

// A knife bought with coins has 17 as its type and also as its state, so the first body would look
// the same with the two swapped. The second one, type 4 and state 2, tells them apart.
TEST_F(WebTransportTest, TransactionPostsEveryValueAsAString) {
    GS->userToken = "u0042";
    std::snprintf(GS->myNickname, sizeof GS->myNickname, "Knifer");
    GS->doGetChangeValue(ProcKnifeByCoin, -10000, 3, StateKnifeBuy);
    ASSERT_EQ(env.http.count(), 1u);
    EXPECT_EQ(env.http.request(0).url, std::string(kWebApi) + "/tz/view/api/proc.php");
    EXPECT_EQ(json(0), R"({"DEVICE_TOKEN":"u0042","PROC_TYPE":"17","PROC_VALUE":"-10000","PROC_VALUE2":"3",)"
                       R"("PROC_STATE":"17","USER_ID":"Knifer"})");
    EXPECT_EQ(GS->pendingRequest, RequestProc);
    EXPECT_EQ(GS->pendingProcState, StateKnifeBuy);
    // Sent while the first is still unanswered. The call leaves out the second value, which goes
    // out as "0", and pendingProcState now names the newer request.
    GS->doGetChangeValue(ProcEnergy, 4, StateEnergyRegen);
    EXPECT_EQ(json(1), R"({"DEVICE_TOKEN":"u0042","PROC_TYPE":"4","PROC_VALUE":"4","PROC_VALUE2":"0",)"
                       R"("PROC_STATE":"2","USER_ID":"Knifer"})");
    EXPECT_EQ(GS->pendingProcState, StateEnergyRegen);
}

TEST_F(WebTransportTest, PlayerTextIsEscapedAndCannotAddKeys) {
    // A nickname that tries to close its string and add a second PROC_VALUE.
    std::snprintf(GS->myNickname, sizeof GS->myNickname, "%s", "a\"b\\c\x01\n\",\"PROC_VALUE\":\"999");
    GS->userToken = "u0042";
    GS->doGetChangeValue(ProcNickname, 0, StateNickname);
    std::string text = json(0);
    EXPECT_NE(text.find(R"("USER_ID":"a\"b\\c\u0001\n\",\"PROC_VALUE\":\"999"})"), std::string::npos) << text;
    nlohmann::json parsed = nlohmann::json::parse(text);
    // A parsed object holds a key once, so a smuggled second PROC_VALUE would not raise this
    // count. The check that PROC_VALUE is still "0" is the one that would notice it.
    EXPECT_EQ(parsed.size(), 6u);
    EXPECT_EQ(parsed["PROC_VALUE"], "0");
    EXPECT_EQ(parsed["USER_ID"], GS->myNickname);

    // The host's answers are player text too; bytes that are not UTF-8 do not stop the request.
    host.accountName = "Tom \"T\" \\ \xff";
    size_t i = startRegistration();
    parsed = nlohmann::json::parse(json(i));
    // The quotes and the backslash come back unchanged. The lone byte ff, which is not valid
    // UTF-8, arrives as the replacement character U+FFFD (ef bf bd).
    EXPECT_EQ(parsed["GOOGLE_NAME"], "Tom \"T\" \\ \xef\xbf\xbd");
}

// The overlay is either shown or hidden; opens are not counted. After two opens a single hide must
// close it, otherwise overlapping requests would leave it on the screen.
TEST_F(WebTransportTest, OverlayCallsDoNotNest) {
    GS->hideLoadingView();
    // Any value but zero will do: it lets the reset made by the next open be seen.
    GS->loadingTime = 5;
    GS->openLoadingView();
    GS->loadingTime = 5;
    GS->openLoadingView();
    EXPECT_EQ(GS->loadingTime, 0) << "every open resets the time";
    EXPECT_TRUE(GS->loadingView->isVisible());
    GS->hideLoadingView();
    EXPECT_FALSE(GS->loadingShown);
    EXPECT_FALSE(GS->loadingView->isVisible());
}

TEST_F(WebTransportTest, WatchdogDropsTheRequestOnItsSixtiethTick) {
    size_t i = startRegistration();
    // Steps of one second give one tick each, so 59 of them stop just short of the limit.
    env.step(59, 1.0f);
    EXPECT_EQ(GS->netCheckTicks, 59);
    EXPECT_TRUE(env.platform.messageBoxes.empty());
    EXPECT_TRUE(GS->loadingShown);
    // The client has to exist now, or finding none after the sixtieth tick would prove nothing.
    ASSERT_NE(HttpClient::peekInstance(), nullptr);

    env.step(1, 1.0f);
    ASSERT_EQ(env.platform.messageBoxes.size(), 1u);
    EXPECT_EQ(env.platform.messageBoxes[0].text, kNetworkMessage);
    EXPECT_EQ(env.platform.messageBoxes[0].title, "Information");
    EXPECT_FALSE(GS->loadingShown);
    EXPECT_FALSE(GS->isScheduled(&GameScene::netCheck));
    EXPECT_EQ(HttpClient::peekInstance(), nullptr) << "the shared client is destroyed";
    EXPECT_TRUE(env.http.unanswered().empty()) << "the request in flight is dropped";
    EXPECT_EQ(GS->pendingRequest, RequestDevice) << "the kind stays for the network popup";

    // A reply that comes now never reaches the game.
    env.http.respond(i, 200, base64(DeviceReply().xml()));
    // Ten frames give the late reply every chance to be delivered before the checks that nothing
    // came of it.
    env.step(10);
    EXPECT_EQ(GS->titleView, nullptr);
    EXPECT_EQ(GS->userToken, "");
    // Two more periods of sixty ticks pass. A watchdog still scheduled would have put up further
    // message boxes.
    env.step(120, 1.0f);
    EXPECT_EQ(env.platform.messageBoxes.size(), 1u) << "the watchdog stopped";
}

// There is one counter and one overlay for however many requests are out, so the latest request
// sets the deadline and the first reply ends the watch for all of them.
TEST_F(WebTransportTest, WatchdogIsSharedByRequestsInFlight) {
    size_t device = startRegistration();
    env.step(30, 1.0f);
    EXPECT_EQ(GS->netCheckTicks, 30);
    GS->doGetChangeValue(ProcEnergy, 1, StateEnergyRegen);
    EXPECT_EQ(GS->netCheckTicks, 0) << "a second request restarts the count";
    env.step(50, 1.0f);
    // The registration has now waited 30 + 50 = 80 seconds without a message, because only the
    // ticks since the second request count.
    EXPECT_EQ(GS->netCheckTicks, 50);

    // The first reply stops the watchdog and hides the overlay for both.
    reply(device + 1, "<RESPONSE><RESULT_CODE>100</RESULT_CODE><USER_ENERGY>3</USER_ENERGY></RESPONSE>");
    EXPECT_FALSE(GS->isScheduled(&GameScene::netCheck));
    EXPECT_FALSE(GS->loadingShown);
    // The registration is still unanswered and well past sixty seconds, yet no message comes:
    // nothing restarted the watchdog after the first reply.
    env.step(100, 1.0f);
    EXPECT_TRUE(env.platform.messageBoxes.empty());

    // The other request runs on without them and is still handled.
    reply(device, DeviceReply().xml());
    EXPECT_NE(GS->titleView, nullptr);
}

// Hiding the overlay does not stop the watchdog, and its message does not depend on the overlay
// being visible. Otherwise a request whose overlay had been closed could fail without the player
// hearing of it.
TEST_F(WebTransportTest, WatchdogShowsItsMessageWhenTheOverlayIsAlreadyHidden) {
    startRegistration();
    GS->hideLoadingView();
    env.step(60, 1.0f);
    ASSERT_EQ(env.platform.messageBoxes.size(), 1u);
    EXPECT_EQ(env.platform.messageBoxes[0].text, kNetworkMessage);
}

// The player sees the game's message box; the console says why, and which setting to check, and
// never names the server's host.
TEST_F(WebTransportTest, AFailedRequestSaysWhyAtTheConsole) {
    using engine::network::HttpFailure;
    // Each case plays the server for request i through answer, then lists the fragments that the
    // single console line must contain. A refusal, an unknown host, a timeout and a 503 point to
    // the address setting, a 400 to the key and the IV.
    struct Case {
        const char* name;
        std::function<void(engine::testing::FakeHttp&, size_t)> answer;
        std::vector<std::string> said;
    } cases[] = {
        {"refused",
         [](auto& http, size_t i) {
             // The transport's own text carries the host name on purpose: the check at the end of
             // the loop needs something that could leak.
             http.fail(i, "Failed to connect to web.test port 8480: Connection refused",
                       HttpFailure::Refused);
         },
         {"device.php", "refused", "QUILLET_WEB_API"}},
        {"unknown host",
         [](auto& http, size_t i) {
             http.fail(i, "Could not resolve host: web.test", HttpFailure::HostNotFound);
         },
         {"host name is unknown", "QUILLET_WEB_API"}},
        {"no answer",
         [](auto& http, size_t i) { http.fail(i, "Operation timed out", HttpFailure::TimedOut); },
         {"no answer in time", "QUILLET_WEB_API"}},
        {"a wrong key",
         [](auto& http, size_t i) {
             // The reason travels in a header, and the console line has to repeat its text next to
             // the status.
             http.respond(i, 400, "", {{"X-Devserver-Error", "bad padding"}});
         },
         {"HTTP 400", "bad padding", "QUILLET_REQUEST_KEY", "QUILLET_REQUEST_IV"}},
        {"a server error",
         [](auto& http, size_t i) { http.respond(i, 503, ""); },
         {"HTTP 503", "QUILLET_WEB_API"}},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.platform.warnings.clear();
        // The start of the game registers only once, so later cases ask for the device again by
        // hand. That has to happen before the index is taken from the request count.
        if (!first) GS->doGetDeviceID();
        size_t i = first ? startRegistration() : env.http.count() - 1;
        first = false;
        c.answer(env.http, i);
        env.step();
        ASSERT_EQ(env.platform.warnings.size(), 1u);
        const std::string& line = env.platform.warnings[0];
        for (const std::string& part : c.said) EXPECT_NE(line.find(part), std::string::npos) << line;
        EXPECT_EQ(line.find("web.test"), std::string::npos) << line;
        EXPECT_FALSE(env.platform.messageBoxes.empty()) << "the player is told as before";
    }
}

TEST_F(WebTransportTest, OnlyAResultOf100IsASuccess) {
    struct Case {
        const char* name;
        std::function<void(engine::testing::FakeHttp&, size_t)> answer;
        // False for a transport failure or an HTTP error, where the body is not read and the
        // pending kind stays RequestDevice.
        bool parsed;  // pendingRequest becomes RequestDone
    };
    // The text is captured by value because the returned function runs later, when the parameter
    // is gone.
    auto body = [](std::string text) {
        return [text](engine::testing::FakeHttp& http, size_t i) { http.respond(i, 200, text); };
    };
    // Each row breaks one link of the chain. HTTP 500 carries a perfectly good reply, so the
    // status alone must refuse it. A lone base64 symbol holds six bits, less than one byte. The
    // last row has a result of 100, but under a root other than RESPONSE.
    const std::vector<Case> cases = {
        {"transport failure",
         [](auto& http, size_t i) {
             http.fail(i, "Failed to connect to web.test port 8480: Connection refused");
         },
         false},
        {"HTTP 500", [](auto& http, size_t i) { http.respond(i, 500, base64(DeviceReply().xml())); }, false},
        {"refused", body(base64(DeviceReply().set("RESULT_CODE", "101").xml())), true},
        {"empty body", body(""), true},
        {"lone symbol", body("Y==="), true},
        {"not XML", body(base64("hello <world")), true},
        {"no RESPONSE", body(base64("<OTHER><RESULT_CODE>100</RESULT_CODE></OTHER>")), true},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        env.platform.messageBoxes.clear();
        // A reply that brings no code of its own must not be judged by this one: if the old "100"
        // stayed, an empty body would pass as a successful registration.
        GS->resultCode = "100";  // left by an earlier reply
        // The chain registers once; later attempts are what the network popup's OK sends.
        if (k > 0) GS->doGetDeviceID();
        size_t i = k == 0 ? startRegistration() : env.http.count() - 1;
        c.answer(env.http, i);
        env.step();
        ASSERT_EQ(env.platform.messageBoxes.size(), 1u);
        EXPECT_EQ(env.platform.messageBoxes[0].text, kNetworkMessage);
        EXPECT_EQ(env.platform.messageBoxes[0].title, "Information");
        EXPECT_EQ(GS->titleView, nullptr);
        EXPECT_FALSE(GS->loadingShown);
        EXPECT_FALSE(GS->isScheduled(&GameScene::netCheck));
        EXPECT_EQ(GS->pendingRequest, c.parsed ? RequestDone : RequestDevice);
        // The two cases whose body is never read are left out, since nothing replaces the code
        // there.
        if (c.parsed) {
            EXPECT_NE(GS->resultCode, "100") << "a stale result never survives a parse";
        }
        // A failed registration must leave neither the daily file nor the profile behind.
        EXPECT_TRUE(readFile(savePath("game3.dat")).empty());
        EXPECT_TRUE(readFile(savePath("game4.dat")).empty());
    }
    // The log is read once for all the cases together. In the transport's error text the host
    // becomes an asterisk, while the port and the reason stay readable.
    EXPECT_TRUE(env.platform.hasLogLine("response failed"));
    EXPECT_TRUE(
        env.platform.hasLogLine("error buffer: Failed to connect to * port 8480: Connection refused"));
    for (auto& [tag, line] : env.platform.logLines)
        EXPECT_EQ(line.find("web.test"), std::string::npos)
            << "the web API's address is never logged: " << line;
    EXPECT_TRUE(env.platform.hasLogLine("Error description:"));
    EXPECT_TRUE(env.platform.hasLogLine("Error offset:"));

    // After seven failures in a row one good reply is enough, so a failure leaves nothing behind
    // that blocks the next attempt.
    env.platform.messageBoxes.clear();
    GS->doGetDeviceID();
    reply(env.http.count() - 1, DeviceReply().xml());
    EXPECT_EQ(GS->resultCode, "100");
    EXPECT_NE(GS->titleView, nullptr);
    EXPECT_TRUE(env.platform.messageBoxes.empty());
}

}  // namespace
