// The HTTP client. Transfers run on the client's own thread (libcurl); each response reaches its
// callback on the main thread, in the HTTP phase of a frame. Several requests may be in flight;
// replies come in any order. Destroying the shared client drops the requests in flight: their
// callbacks never run, and the next getInstance() makes a new client.
//
// A POST body goes out as it is, with the standard form content type
// (application/x-www-form-urlencoded); the caller encodes the fields.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Ref.h"

namespace engine::network {

class HttpClient;
class HttpResponse;

class HttpRequest : public Ref {
  public:
    enum class Type { GET, POST, PUT, DELETE, UNKNOWN };
    using Callback = std::function<void(HttpClient*, HttpResponse*)>;

    // Not autoreleased: the caller holds the first reference and releases it after send().
    HttpRequest() = default;

    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }
    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }
    void setRequestData(const char* data, size_t length) { _data.assign(data, data + length); }
    const std::vector<char>& getRequestData() const { return _data; }
    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

    void setResponseCallback(Callback callback) { _callback = std::move(callback); }
    template <class T>
    void setResponseCallback(T* target, void (T::*method)(HttpClient*, HttpResponse*)) {
        _callback = [target, method](HttpClient* c, HttpResponse* r) { (target->*method)(c, r); };
    }
    const Callback& getCallback() const { return _callback; }

  private:
    std::string _url;
    Type _type = Type::GET;
    std::vector<char> _data;
    std::string _tag;
    std::vector<std::string> _headers;
    Callback _callback;
};

class HttpResponse : public Ref {
  public:
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return _request; }
    bool isSucceed() const { return _succeeded; }
    // The body as received (not zero-terminated).
    std::vector<char>* getResponseData() { return &_data; }
    long getResponseCode() const { return _code; }
    const char* getErrorBuffer() const { return _error.c_str(); }

    void setSucceed(bool ok) { _succeeded = ok; }
    void setResponseCode(long code) { _code = code; }
    void setResponseData(std::vector<char> data) { _data = std::move(data); }
    void setErrorBuffer(const std::string& error) { _error = error; }

  private:
    HttpRequest* _request;
    bool _succeeded = false;
    long _code = 0;
    std::vector<char> _data;
    std::string _error;
};

// What a transport needs to perform one request, and what it gives back.
struct HttpTransfer {
    std::string url;
    HttpRequest::Type type = HttpRequest::Type::GET;
    std::vector<char> body;
    std::vector<std::string> headers;
    long connectTimeoutSeconds = 30;
    long readTimeoutSeconds = 60;
};

struct HttpResult {
    bool succeeded = false;  // a reply arrived with a 2xx status
    long code = 0;           // the HTTP status, 0 when none arrived
    std::vector<char> data;
    std::string error;
};

// Performs transfers somewhere (a thread, a test); calls done from any thread. Destroying the
// transport cancels what is in flight; done is never called after the destructor returns.
class HttpTransport {
  public:
    using Done = std::function<void(uint64_t id, HttpResult result)>;
    virtual ~HttpTransport();
    virtual void start(uint64_t id, HttpTransfer transfer, Done done) = 0;
};

// libcurl on one worker thread.
std::unique_ptr<HttpTransport> makeCurlTransport();

class HttpClient {
  public:
    static HttpClient* getInstance();
    // The client if one exists.
    static HttpClient* peekInstance();
    // Drops every request in flight without calling back.
    static void destroyInstance();
    // Delivers the completed responses on the main thread (the director calls it every frame).
    static void deliverCompleted();

    // Where new clients get their transport (tests install fakes). Empty restores libcurl.
    using TransportFactory = std::function<std::unique_ptr<HttpTransport>()>;
    static void setTransportFactory(TransportFactory factory);

    // Retains the request until its response has been delivered.
    void send(HttpRequest* request);
    void setTimeoutForConnect(int seconds) { _connectTimeout = seconds; }
    void setTimeoutForRead(int seconds) { _readTimeout = seconds; }
    size_t inFlight() const { return _pending.size(); }

  private:
    HttpClient();
    ~HttpClient();
    void deliver();

    struct Inbox {
        std::mutex mutex;
        std::vector<std::pair<uint64_t, HttpResult>> done;
    };
    std::shared_ptr<Inbox> _inbox;
    std::unique_ptr<HttpTransport> _transport;
    std::map<uint64_t, HttpRequest*> _pending;
    uint64_t _nextId = 1;
    int _connectTimeout = 30, _readTimeout = 60;
};

}  // namespace engine::network
