// The web port against clients that misbehave at the HTTP level (slow, oversized, foreign), over
// real loopback sockets. Nothing here is timed:
// deadlines are set short so that waiting for their effect, with a generous bound, stays quick.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "Devserver.h"
#include "TestClient.h"

using nlohmann::json;
using namespace std::chrono_literals;
namespace tc = testclient;

namespace {

const char* kKey = "Http_Test_Key_01";
const char* kIv = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// One raw HTTP connection.
class Raw {
  public:
    explicit Raw(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Raw() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }
    // False once the server has closed (or reset) the connection.
    bool send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Reads until `text` has arrived (or the server closes, or the bound passes); all read so far.
    std::string readUntil(const std::string& text, int boundMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        while (received_.find(text) == std::string::npos && !closed_) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[65536];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            received_.append(buf, static_cast<std::size_t>(n));
        }
        return received_;
    }
    // True when the server closes the connection within the bound.
    bool closedByServer(int boundMs = 10000) {
        readUntil(std::string(1, '\0') + "never", boundMs);
        return closed_;
    }

  private:
    int fd_ = -1;
    std::string received_;
    bool closed_ = false;
};

std::string request(const std::string& method, const std::string& path, const std::string& body,
                    const std::string& extraHeaders = {}, const std::string& host = "127.0.0.1") {
    return method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + extraHeaders +
           (body.empty() && method == "GET" ? ""
                                            : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
           "\r\n" + body;
}

class DevserverHttpTest : public ::testing::Test {
  protected:
    void start(devserver::HttpLimits limits = {}) {
        devserver::Options o;
        o.webPort = 0;
        o.matchPort = 0;
        o.cipher = *devserver::CipherSettings::parse(kKey, kIv, nullptr);
        o.http = limits;
        o.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        };
        server = std::make_unique<devserver::Devserver>(o);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        web = server->webPort();
        match = server->matchPort();
    }
    void TearDown() override {
        if (server) server->stop();
    }
    // A health check over a fresh connection, waiting as long as a test client would.
    bool healthy() {
        httplib::Client c("127.0.0.1", web);
        c.set_read_timeout(10, 0);
        const auto r = c.Get("/_control/health");
        return r && r->status == 200 && json::parse(r->body, nullptr, false).value("ok", false);
    }
    std::unique_ptr<tc::WebReply> registerDevice(const std::string& device) {
        return tc::post(web, "device.php",
                        tc::encodeBody(tc::cipherFromHex(kKey, kIv), tc::gameJson({{"DEVICE_TOKEN", device},
                                                                                   {"GOOGLE_ID", ""},
                                                                                   {"GOOGLE_NAME", ""},
                                                                                   {"COUNTRY_CODE", "KR"},
                                                                                   {"APP_TARGET", "2"}})));
    }

    std::unique_ptr<devserver::Devserver> server;
    int web = 0, match = 0;
    std::mutex logMutex;
    std::vector<std::string> log;
};

TEST_F(DevserverHttpTest, SlowClientsCostOnlyTheirOwnConnections) {
    devserver::HttpLimits limits;
    limits.requestDeadlineMs = 1500;
    start(limits);
    // More trickling clients than there are workers; each sends one byte of a head at a time.
    constexpr int kSlow = 64;
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<Raw>(web));
        ASSERT_TRUE(slow.back()->connected());
        slow.back()->send("GET /_control/health HTTP/1.1\r\n");
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        while (!stop) {
            for (auto& s : slow) s->send("X");
            std::this_thread::sleep_for(100ms);
        }
    });
    // Health checks and game requests go on being answered meanwhile.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(healthy()) << i;
    EXPECT_EQ("100", registerDevice("dev-during-slow")->text("RESPONSE/RESULT_CODE"));
    // Each slow request is cut at its deadline: 408, then the close.
    const std::string cut = slow.front()->readUntil("\r\n\r\n");
    EXPECT_EQ(0u, cut.find("HTTP/1.1 408")) << cut;
    EXPECT_TRUE(slow.front()->closedByServer());
    stop = true;
    trickle.join();
    EXPECT_TRUE(healthy());
}

TEST_F(DevserverHttpTest, OversizedRequestsAreRefusedWithoutReadingThem) {
    start();
    // A head announcing 200 MB: refused at once, long before the body could have come.
    Raw big(web);
    big.send(
        "POST /_control/config HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: 200000000\r\n\r\n" +
        std::string(65536, '{'));
    const std::string reply = big.readUntil("\r\n\r\n");
    EXPECT_EQ(0u, reply.find("HTTP/1.1 413")) << reply.substr(0, 80);
    EXPECT_TRUE(big.closedByServer());
    // A chunked body that grows past the cap, and a head past its own cap.
    Raw chunked(web);
    chunked.send(
        "POST /_control/config HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n\r\n");
    const std::string piece(64 * 1024, ' ');
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    for (int i = 0; i < 20 && chunked.send(size + piece + "\r\n"); ++i) {
    }
    EXPECT_EQ(0u, chunked.readUntil("\r\n\r\n").find("HTTP/1.1 413"));
    Raw head(web);
    head.send("GET /_control/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + std::string(70000, 'f'));
    EXPECT_EQ(0u, head.readUntil("\r\n\r\n").find("HTTP/1.1 431"));
    // A web-API request of another content type is capped the same (forms were capped already).
    Raw api(web);
    api.send(
        "POST /tz/view/api/device.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
        "Content-Length: 2000000\r\n\r\njsonbody=");
    EXPECT_EQ(0u, api.readUntil("\r\n\r\n").find("HTTP/1.1 413"));
    EXPECT_TRUE(healthy());
}

TEST_F(DevserverHttpTest, TheControlSurfaceRefusesForeignHostsAndNonJsonBodiesButTheGameApiDoesNot) {
    start();
    httplib::Client c("127.0.0.1", web);
    registerDevice("dev-before");
    // DNS rebinding: the page's name in Host.
    Raw rebound(web);
    rebound.send(request("POST", "/_control/journal/clear", "{}", "Content-Type: application/json\r\n",
                         "rebound.attacker.example:8480"));
    EXPECT_EQ(0u, rebound.readUntil("\r\n\r\n").find("HTTP/1.1 403"));
    // A cross-site "simple" post: text/plain, or a form.
    for (const char* type : {"text/plain", "application/x-www-form-urlencoded"}) {
        const auto r = c.Post("/_control/journal/clear", "{}", type);
        ASSERT_TRUE(r);
        EXPECT_EQ(415, r->status) << type;
    }
    // The journal is still there.
    const auto j = c.Get("/_control/journal?kind=web");
    ASSERT_TRUE(j);
    EXPECT_FALSE(json::parse(j->body).at("entries").empty());
    // The game's endpoints take its form posts under any Host.
    Raw game(web);
    const std::string body =
        tc::encodeBody(tc::cipherFromHex(kKey, kIv), tc::gameJson({{"DEVICE_TOKEN", "dev-rebound"},
                                                                   {"GOOGLE_ID", ""},
                                                                   {"GOOGLE_NAME", ""},
                                                                   {"COUNTRY_CODE", "KR"},
                                                                   {"APP_TARGET", "2"}}));
    game.send(request("POST", "/tz/view/api/device.php", body,
                      "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n",
                      "game.example"));
    EXPECT_EQ(0u, game.readUntil("\r\n\r\n").find("HTTP/1.1 200"));
}

TEST_F(DevserverHttpTest, SpeaksEnoughHttp11ForItsClients) {
    start();
    // libcurl asks before sending a bigger body; the server answers the expectation once.
    Raw expect(web);
    const std::string fault = R"({"endpoint":"proc.php","kind":"result","result":"101"})";
    expect.send(
        "POST /_control/web/fault HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Expect: 100-continue\r\nContent-Length: " +
        std::to_string(fault.size()) + "\r\n\r\n");
    EXPECT_EQ(0u, expect.readUntil("\r\n\r\n").find("HTTP/1.1 100 Continue"));
    expect.send(fault);
    const std::string answered = expect.readUntil("{\"id\":");
    EXPECT_NE(std::string::npos, answered.find("HTTP/1.1 200")) << answered;
    EXPECT_EQ(1u, [&] {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = answered.find("100 Continue", at)) != std::string::npos; ++at) ++n;
        return n;
    }());
    // A chunked body, then two requests in one write, answered in order on one connection.
    Raw chunked(web);
    chunked.send(
        "POST /_control/web/clear HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n\r\n1\r\n{\r\n1;ext=1\r\n}\r\n0\r\n\r\n");
    EXPECT_NE(std::string::npos, chunked.readUntil("\"ok\":true").find("\"ok\":true"));
    Raw pipelined(web);
    pipelined.send(request("GET", "/_control/clock", "") + request("GET", "/_control/health", ""));
    const std::string both = pipelined.readUntil("\"match\":");
    const std::size_t clock = both.find("offsetSeconds"), health = both.find("\"web\":");
    EXPECT_NE(std::string::npos, clock);
    EXPECT_NE(std::string::npos, health);
    EXPECT_LT(clock, health);
    // Malformed framing is refused, not guessed at.
    Raw twice(web);
    twice.send(
        "POST /_control/web/clear HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\nContent-Length: "
        "3\r\n\r\n{}");
    EXPECT_EQ(0u, twice.readUntil("\r\n\r\n").find("HTTP/1.1 400"));
}

TEST_F(DevserverHttpTest, IdleAndHalfSentConnectionsDoNotPileUpPastTheCap) {
    devserver::HttpLimits limits;
    limits.maxConnections = 20;
    limits.idleTimeoutMs = 60000;
    start(limits);
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<Raw>(web));
    // The oldest idle ones made room; a new client is answered.
    EXPECT_TRUE(healthy());
    EXPECT_TRUE(idle.front()->closedByServer());
}

}  // namespace
