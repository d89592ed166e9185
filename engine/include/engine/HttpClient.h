// The HTTP client. Transfers run on the client's own thread (libcurl); each response reaches its
// callback on the main thread, in the HTTP phase of a frame. Several requests may be in flight;
// replies come in any order. Destroying the shared client drops the requests in flight: their
// callbacks never run, and the next getInstance() makes a new client.
//
// A POST body goes out as it is, with the standard form content type
// (application/x-www-form-urlencoded); the caller encodes the fields.
//
// A reply is kept whole in memory, so it is capped: past HttpClient::kMaxReplyBytes (headers and
// body together) the transfer is cut off and the response fails as TooLarge, with nothing of the
// body kept. Real replies are a few kilobytes.
//
// Why a request failed is in three parts of its response: getFailure() sorts it (see
// HttpFailure), getResponseCode() is the HTTP status when one arrived, and getErrorBuffer() is a
// line for people (the transport's own wording, e.g. libcurl's "Failed to connect to ...").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/Ref.h"

namespace engine::network {

class HttpClient;
class HttpResponse;

// Why a response is unsuccessful. None for a success; a transport that reports a failure without
// sorting it gets Other (or HttpStatus when a status arrived).
enum class HttpFailure {
    None,
    Refused,       // the connection was refused or the address cannot be reached
    TimedOut,      // no connection or no whole reply within the time-out
    HostNotFound,  // the host name did not resolve
    TooLarge,      // the reply passed the size cap and was cut off
    HttpStatus,    // a reply arrived with a status outside 200..299 (see getResponseCode)
    Other,         // anything else: the connection dropped, a malformed reply, ...
};

// A short English name for logs: "none", "refused", "timed out", "host not found", "too large",
// "HTTP status", "other".
const char* failureName(HttpFailure failure);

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
    using Failure = HttpFailure;

    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return _request; }
    bool isSucceed() const { return _succeeded; }
    // The body as received (not zero-terminated).
    std::vector<char>* getResponseData() { return &_data; }
    // The HTTP status, 0 when no reply arrived.
    long getResponseCode() const { return _code; }
    // Empty on success; otherwise one line saying what went wrong.
    const char* getErrorBuffer() const { return _error.c_str(); }
    Failure getFailure() const { return _failure; }
    // The value of the first reply header of that name (compared without regard to case), or ""
    // when there is none: e.g. the reason a server gives beside an error status.
    std::string getResponseHeader(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& getResponseHeaders() const { return _headers; }

    void setSucceed(bool ok) { _succeeded = ok; }
    void setResponseCode(long code) { _code = code; }
    void setResponseData(std::vector<char> data) { _data = std::move(data); }
    void setErrorBuffer(const std::string& error) { _error = error; }
    void setFailure(Failure failure) { _failure = failure; }
    void setResponseHeaders(std::vector<std::pair<std::string, std::string>> headers) {
        _headers = std::move(headers);
    }

  private:
    HttpRequest* _request;
    bool _succeeded = false;
    long _code = 0;
    std::vector<char> _data;
    std::string _error;
    Failure _failure = Failure::None;
    std::vector<std::pair<std::string, std::string>> _headers;
};

// What a transport needs to perform one request, and what it gives back.
struct HttpTransfer {
    std::string url;
    HttpRequest::Type type = HttpRequest::Type::GET;
    std::vector<char> body;
    std::vector<std::string> headers;
    long connectTimeoutSeconds = 30;
    long readTimeoutSeconds = 60;
    size_t maxReplyBytes = 0;  // headers and body together; 0 = no cap
};

struct HttpResult {
    bool succeeded = false;  // a reply arrived with a 2xx status
    long code = 0;           // the HTTP status, 0 when none arrived
    std::vector<char> data;  // empty when the reply was cut off
    std::string error;       // one line, empty on success
    HttpFailure failure = HttpFailure::None;
    std::vector<std::pair<std::string, std::string>> headers;  // reply headers, in order
};

// Performs transfers somewhere (a thread, a test); calls done from any thread. Destroying the
// transport cancels what is in flight; done is never called after the destructor returns.
class HttpTransport {
  public:
    using Done = std::function<void(uint64_t id, HttpResult result)>;
    virtual ~HttpTransport();
    virtual void start(uint64_t id, HttpTransfer transfer, Done done) = 0;
};

// libcurl on one worker thread. It honours maxReplyBytes (failure TooLarge) and sorts its
// failures into HttpFailure.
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

    // The size cap of one reply, headers and body together: far above any real reply (a few
    // kilobytes), low enough that a runaway reply cannot take the game's memory.
    static constexpr size_t kMaxReplyBytes = 4 * 1024 * 1024;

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
