// The HTTP client against a real server on loopback.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "EngineTest.h"
#include "engine/HttpClient.h"

using namespace engine;
using namespace engine::network;

namespace {

// Runs a local server on its own thread while the test thread steps frames. Handlers run on the
// server's threads, so what they share with a test is either guarded by the mutex (the last body
// and content type, the slow flag) or atomic (the two stream fields).
class HttpTest : public EngineTest {
  protected:
    httplib::Server server;
    std::thread serverThread;
    int port = 0;
    std::mutex mutex;
    std::string lastBody, lastContentType;
    std::condition_variable release;
    // The condition the slow handler waits for. Because it is a stored flag, a handler that starts
    // waiting after the notification still sees it and returns at once.
    bool releaseSlow = false;
    std::atomic<size_t> streamedBytes{0};
    std::atomic<bool> streamStopped{false};

    void SetUp() override {
        EngineTest::SetUp();
        HttpClient::setTransportFactory({});  // the real libcurl transport
        server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            // The raw body is kept to compare with the bytes sent, while the reply is built from
            // the decoded form field, so one request checks both.
            lastBody = req.body;
            lastContentType = req.get_header_value("Content-Type");
            res.set_content("got:" + req.get_param_value("jsonbody"), "text/plain");
        });
        server.Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mutex);
            // Waiting gives up the mutex, so other handlers and the test can take it meanwhile.
            // The five-second limit ends the handler even if nobody sets the flag.
            release.wait_for(lock, std::chrono::seconds(5), [this] { return releaseSlow; });
            res.set_content("late", "text/plain");
        });
        server.Post("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        server.Post("/undecryptable", [](const httplib::Request&, httplib::Response& res) {
            res.status = 400;
            res.set_header("X-Devserver-Error", "cannot decrypt the body (wrong request key or IV?)");
        });
        // Replies of a given size: announced (Content-Length) or streamed in chunks (no length).
        server.Post(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1].str()), 'x'), "text/plain");
        });
        server.Post(R"(/stream/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            size_t total = std::stoul(req.matches[1].str());
            res.set_chunked_content_provider("application/octet-stream",
                                             [this, total](size_t, httplib::DataSink& sink) {
                                                 static const std::string chunk(64 * 1024, 'y');
                                                 // The counter belongs to the fixture and starts at
                                                 // zero for each test, so it is right for one
                                                 // streamed reply per test. A total of 256 MiB takes
                                                 // 4096 chunks of 64 KiB.
                                                 while (streamedBytes < total) {
                                                     // A failed write means that the client has closed
                                                     // the connection. Returning false ends the reply,
                                                     // and the flag lets the test see that it was cut
                                                     // short.
                                                     if (!sink.write(chunk.data(), chunk.size())) {
                                                         streamStopped = true;
                                                         return false;
                                                     }
                                                     streamedBytes += chunk.size();
                                                 }
                                                 sink.done();
                                                 return true;
                                             });
        });
        // Binding happens here and not on the server thread, so the port is known before a test
        // builds its first URL.
        port = server.bind_to_any_port("127.0.0.1");
        serverThread = std::thread([this] { server.listen_after_bind(); });
    }

    void TearDown() override {
        {
            // The flag changes under the mutex so that a handler cannot check it, miss the
            // notification and then go to sleep.
            std::lock_guard<std::mutex> lock(mutex);
            releaseSlow = true;
        }
        release.notify_all();
        HttpClient::destroyInstance();
        server.stop();
        // The thread must be joined before the fixture is destroyed, since destroying a joinable
        // std::thread ends the program. The stop() call above is what lets listen_after_bind()
        // return.
        serverThread.join();
    }

    HttpRequest* post(const std::string& path, const std::string& body, const std::string& tag,
                      HttpRequest::Callback callback) {
        return postTo("http://127.0.0.1:" + std::to_string(port) + path, body, tag, std::move(callback));
    }
    // Sends a POST to a full URL, which lets a test aim at hosts other than the local server. The
    // reference from new is released after sending, so the returned pointer is good only as long
    // as the client holds the request.
    HttpRequest* postTo(const std::string& url, const std::string& body, const std::string& tag,
                        HttpRequest::Callback callback) {
        auto* r = new HttpRequest();
        r->setUrl(url);
        r->setRequestType(HttpRequest::Type::POST);
        r->setRequestData(body.data(), body.size());
        r->setTag(tag);
        r->setResponseCallback(std::move(callback));
        HttpClient::getInstance()->send(r);
        r->release();
        return r;
    }

    // Frames at real time: the transfers happen on the client's thread meanwhile.
    bool stepUntil(const std::function<bool()>& pred, double seconds = 10.0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is checked before the first frame, so one that already holds costs no
        // step. Callbacks run inside env.step(), so without stepping no reply would ever arrive
        // here.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            env.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Takes a reference so that it watches the caller's own variable. A plain bool is enough
    // because the callbacks that set it run on this thread, inside a step.
    bool stepUntil(const bool& flag) {
        return stepUntil([&] { return flag; });
    }
};

TEST_F(HttpTest, PostsAFormBodyAndDeliversTheReplyOnTheMainThreadInAFrame) {
    bool done = false;
    std::thread::id main = std::this_thread::get_id();
    std::string data, tag;
    long code = 0;
    bool onMain = false, succeeded = false;
    // In the form encoding %2b stands for "+" and %3d for "=", so the server should read the field
    // as "abc+def==".
    post("/echo", "jsonbody=abc%2bdef%3d%3d", "APP_DEVICE", [&](HttpClient*, HttpResponse* r) {
        onMain = std::this_thread::get_id() == main;
        succeeded = r->isSucceed();
        code = r->getResponseCode();
        data.assign(r->getResponseData()->begin(), r->getResponseData()->end());
        tag = r->getHttpRequest()->getTag();
        done = true;
    });
    ASSERT_TRUE(stepUntil(done));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(tag, "APP_DEVICE");
    EXPECT_EQ(data, "got:abc+def==") << "the server reads it as a standard form field";
    // The two fields below are written on a server thread, so they are read under the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(lastBody, "jsonbody=abc%2bdef%3d%3d");
    EXPECT_EQ(lastContentType, "application/x-www-form-urlencoded");
}

// What the game needs to say why a request failed: the kind of failure, the status, the line for
// people and the server's reason header.
TEST_F(HttpTest, FailuresArriveAsUnsuccessfulResponsesThatSayWhy) {
    // Starts from values that no case expects (success, code -1, no failure), so a field the
    // callback leaves unset shows up as a mismatch.
    struct Outcome {
        bool done = false, succeeded = true;
        long code = -1;
        HttpFailure failure = HttpFailure::None;
        std::string error, reason;
    };
    std::string local = "http://127.0.0.1:" + std::to_string(port);
    // A code of 0 is expected where no HTTP status was received. The last field is a fragment to
    // find in the error text; "imed out" leaves off its first letter so that either capitalisation
    // matches.
    struct Case {
        const char* name;
        std::string url;
        HttpFailure failure;
        long code;
        const char* errorHas;
    } cases[] = {
        {"server error", local + "/missing", HttpFailure::HttpStatus, 500, "500"},
        {"undecryptable body", local + "/undecryptable", HttpFailure::HttpStatus, 400, "400"},
        {"nothing listens", "http://127.0.0.1:1/nothing-listens-here", HttpFailure::Refused, 0, "127.0.0.1"},
        {"unknown host", "http://no-such-host.invalid/", HttpFailure::HostNotFound, 0,
         "no-such-host.invalid"},
        {"no answer in time", local + "/slow", HttpFailure::TimedOut, 0, "imed out"},
    };
    // One second is shorter than the five that the slow handler may wait, so the client gives up
    // first.
    HttpClient::getInstance()->setTimeoutForRead(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome got;
        postTo(c.url, "x=1", "", [&](HttpClient*, HttpResponse* r) {
            got.done = true;
            got.succeeded = r->isSucceed();
            got.code = r->getResponseCode();
            got.failure = r->getFailure();
            got.error = r->getErrorBuffer();
            // Asked for in lower case although the server sends it in mixed case, so the lookup
            // must ignore case.
            got.reason = r->getResponseHeader("x-devserver-error");
        });
        // The callback writes to locals of this loop pass, so the reply has to arrive before the
        // next pass begins.
        ASSERT_TRUE(stepUntil(got.done));
        EXPECT_FALSE(got.succeeded);
        EXPECT_EQ(got.failure, c.failure) << failureName(got.failure) << ": " << got.error;
        EXPECT_EQ(got.code, c.code);
        EXPECT_NE(got.error.find(c.errorHas), std::string::npos) << got.error;
        if (c.code == 400) {
            EXPECT_EQ(got.reason, "cannot decrypt the body (wrong request key or IV?)");
        }
    }
}

// A reply past the cap fails as too large, whether announced or streamed without a length; the
// transfer stops soon after the cap instead of reading the rest. A reply just under the cap is
// whole.
TEST_F(HttpTest, AReplyPastTheCapIsCutOffAndFailsAsTooLarge) {
    const size_t cap = HttpClient::kMaxReplyBytes;
    // The cases lie on both sides of the cap: 4096 bytes below it, one byte above it with a stated
    // length, and 256 MiB without one.
    struct Case {
        const char* name;
        std::string path;
        bool succeeds;
    } cases[] = {
        {"just under the cap", "/sized/" + std::to_string(cap - 4096), true},
        {"announced past the cap", "/sized/" + std::to_string(cap + 1), false},
        {"streamed far past the cap", "/stream/" + std::to_string(size_t{256} << 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected result, so a value that was never delivered
        // cannot pass.
        bool done = false, succeeded = !c.succeeds;
        HttpFailure failure = HttpFailure::Other;
        std::string error;
        size_t size = 0;
        post(c.path, "", "", [&](HttpClient*, HttpResponse* r) {
            done = true;
            succeeded = r->isSucceed();
            failure = r->getFailure();
            error = r->getErrorBuffer();
            size = r->getResponseData()->size();
        });
        ASSERT_TRUE(stepUntil(done));
        EXPECT_EQ(succeeded, c.succeeds) << error;
        if (c.succeeds) {
            EXPECT_EQ(failure, HttpFailure::None);
            EXPECT_EQ(size, cap - 4096);
        } else {
            EXPECT_EQ(failure, HttpFailure::TooLarge) << error;
            EXPECT_NE(error.find("too large"), std::string::npos) << error;
            EXPECT_EQ(size, 0u) << "nothing of a cut-off reply is kept";
        }
    }
    // The streaming server saw its connection go long before the 256 MiB were out.
    EXPECT_TRUE(stepUntil([&] { return streamStopped.load(); }, 5.0));
    // The count covers what the server wrote, not what the client read. Bytes already sitting in
    // socket buffers can take it past the cap, hence the bound of four times the cap.
    EXPECT_LT(streamedBytes.load(), 4 * cap);
}

TEST_F(HttpTest, DestroyingTheClientDropsRequestsInFlight) {
    bool slowCalled = false;
    post("/slow", "x=1", "", [&](HttpClient*, HttpResponse*) { slowCalled = true; });
    // A condition that never holds makes this run frames for the whole time given; the false
    // result is expected and ignored.
    stepUntil([] { return false; }, 0.05);  // the request reaches the server
    HttpClient::destroyInstance();
    {
        // The handler is let go only after the client is destroyed, so its reply is late by
        // design.
        std::lock_guard<std::mutex> lock(mutex);
        releaseSlow = true;
    }
    release.notify_all();
    // Frames go on for a while so that a callback wrongly kept would have time to run before the
    // check.
    stepUntil([] { return false; }, 0.3);
    EXPECT_FALSE(slowCalled);

    // The next request makes a new client, which works.
    bool done = false;
    post("/echo", "jsonbody=1", "", [&](HttpClient*, HttpResponse*) { done = true; });
    EXPECT_TRUE(stepUntil(done));
}

TEST_F(HttpTest, SeveralRequestsInFlightAllComeBack) {
    int done = 0;
    for (int i = 0; i < 8; ++i)
        post("/echo", "jsonbody=" + std::to_string(i), "", [&](HttpClient*, HttpResponse* r) {
            // Callbacks run one after another on the test thread, so a plain int will do. A failed
            // request is not counted, so the wait below would run out and fail the test.
            if (r->isSucceed()) ++done;
        });
    EXPECT_TRUE(stepUntil([&] { return done == 8; }));
}

}  // namespace
