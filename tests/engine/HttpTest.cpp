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

class HttpTest : public EngineTest {
  protected:
    httplib::Server server;
    std::thread serverThread;
    int port = 0;
    std::mutex mutex;
    std::string lastBody, lastContentType;
    std::condition_variable release;
    bool releaseSlow = false;

    void SetUp() override {
        EngineTest::SetUp();
        HttpClient::setTransportFactory({});  // the real libcurl transport
        server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            lastBody = req.body;
            lastContentType = req.get_header_value("Content-Type");
            res.set_content("got:" + req.get_param_value("jsonbody"), "text/plain");
        });
        server.Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mutex);
            release.wait_for(lock, std::chrono::seconds(5), [this] { return releaseSlow; });
            res.set_content("late", "text/plain");
        });
        server.Post("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        port = server.bind_to_any_port("127.0.0.1");
        serverThread = std::thread([this] { server.listen_after_bind(); });
    }

    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            releaseSlow = true;
        }
        release.notify_all();
        HttpClient::destroyInstance();
        server.stop();
        serverThread.join();
    }

    HttpRequest* post(const std::string& path, const std::string& body, const std::string& tag,
                      HttpRequest::Callback callback) {
        auto* r = new HttpRequest();
        r->setUrl("http://127.0.0.1:" + std::to_string(port) + path);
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
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            env.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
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
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(lastBody, "jsonbody=abc%2bdef%3d%3d");
    EXPECT_EQ(lastContentType, "application/x-www-form-urlencoded");
}

TEST_F(HttpTest, FailuresArriveAsUnsuccessfulResponses) {
    bool done = false;
    long code = 0;
    bool succeeded = true;
    post("/missing", "", "", [&](HttpClient*, HttpResponse* r) {
        succeeded = r->isSucceed();
        code = r->getResponseCode();
        done = true;
    });
    ASSERT_TRUE(stepUntil(done));
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(code, 500);

    done = false;
    std::string error;
    auto* r = new HttpRequest();
    r->setUrl("http://127.0.0.1:1/nothing-listens-here");
    r->setRequestType(HttpRequest::Type::POST);
    r->setResponseCallback([&](HttpClient*, HttpResponse* resp) {
        succeeded = resp->isSucceed();
        error = resp->getErrorBuffer();
        done = true;
    });
    HttpClient::getInstance()->send(r);
    r->release();
    ASSERT_TRUE(stepUntil(done));
    EXPECT_FALSE(succeeded);
    EXPECT_FALSE(error.empty());
}

TEST_F(HttpTest, DestroyingTheClientDropsRequestsInFlight) {
    bool slowCalled = false;
    post("/slow", "x=1", "", [&](HttpClient*, HttpResponse*) { slowCalled = true; });
    stepUntil([] { return false; }, 0.05);  // the request reaches the server
    HttpClient::destroyInstance();
    {
        std::lock_guard<std::mutex> lock(mutex);
        releaseSlow = true;
    }
    release.notify_all();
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
            if (r->isSucceed()) ++done;
        });
    EXPECT_TRUE(stepUntil([&] { return done == 8; }));
}

}  // namespace
