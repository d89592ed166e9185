/*
 * Sends HTTP requests on a libcurl worker thread and hands the replies to callbacks on the thread
 * that calls deliverCompleted. send keeps the request in _pending under a new id and passes the
 * transport a separate HttpTransfer; the worker turns that into an HttpResult and puts it in the
 * inbox, where deliver matches it to its request by id. The transport's queue and the inbox have a
 * mutex each, and no callback runs under either. Replies wait in the inbox until deliverCompleted
 * is called.
 */
#include "engine/HttpClient.h"

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <thread>

#include <curl/curl.h>

namespace engine::network {

namespace {
HttpClient* g_client = nullptr;
// Read when a client is constructed, so a new factory has no effect on a client that already
// exists. Empty means the libcurl transport.
HttpClient::TransportFactory g_factory;
}  // namespace

HttpResponse::HttpResponse(HttpRequest* request) : _request(request) {
    if (_request) _request->retain();
}

HttpResponse::~HttpResponse() {
    if (_request) _request->release();
}

// Names match without regard to case, as HTTP requires. The first match wins when a header is
// repeated, and a missing header gives the same empty string as an empty one. The casts matter:
// tolower is undefined for negative char values.
std::string HttpResponse::getResponseHeader(const std::string& name) const {
    for (const auto& [key, value] : _headers) {
        if (key.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < key.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(key[i])) ==
                   std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return value;
    }
    return {};
}

const char* failureName(HttpFailure failure) {
    switch (failure) {
        case HttpFailure::None:
            return "none";
        case HttpFailure::Refused:
            return "refused";
        case HttpFailure::TimedOut:
            return "timed out";
        case HttpFailure::HostNotFound:
            return "host not found";
        case HttpFailure::TooLarge:
            return "too large";
        case HttpFailure::HttpStatus:
            return "HTTP status";
        case HttpFailure::Other:
            return "other";
    }
    return "other";
}

HttpTransport::~HttpTransport() = default;

// --- libcurl transport ---

namespace {

class CurlTransport : public HttpTransport {
  public:
    CurlTransport() {
        // curl_global_init is for the whole process, so later transports must skip it.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        _multi = curl_multi_init();
        // Started in the body because _stop, _mutex and the job lists are declared after _thread:
        // in the initializer list the worker could run before they exist.
        _thread = std::thread([this] { run(); });
    }

    ~CurlTransport() override {
        // The flag comes before the wakeup, so that the woken worker sees it and leaves. After the
        // join this thread has _running to itself. Jobs still queued or running are dropped
        // without a call to done.
        _stop = true;
        curl_multi_wakeup(_multi);
        _thread.join();
        for (auto& [easy, job] : _running) {
            curl_multi_remove_handle(_multi, easy);
            curl_easy_cleanup(easy);
            curl_slist_free_all(job->headers);
        }
        curl_multi_cleanup(_multi);
    }

    // Runs on the caller's thread and just queues the job; the worker does the rest, since libcurl
    // handles must not be used from two threads at once. curl_multi_wakeup is the exception, and
    // ends the worker's poll early.
    void start(uint64_t id, HttpTransfer transfer, Done done) override {
        auto job = std::make_shared<Job>();
        job->id = id;
        job->transfer = std::move(transfer);
        job->done = std::move(done);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _queued.push_back(job);
        }
        curl_multi_wakeup(_multi);
    }

  private:
    // One transfer from start to finish. libcurl holds plain pointers to the job, its error buffer
    // and its header list, so the job has to stay in _running for as long as its easy handle is in
    // use.
    struct Job {
        uint64_t id = 0;
        HttpTransfer transfer;
        Done done;
        std::vector<char> received;
        std::vector<std::pair<std::string, std::string>> replyHeaders;
        size_t replyBytes = 0;  // headers and body so far
        bool tooLarge = false;
        char error[CURL_ERROR_SIZE] = {};
        curl_slist* headers = nullptr;
    };

    // Counts bytes against the cap; past it, what was kept goes at once and the transfer stops.
    static bool withinCap(Job* job, size_t bytes) {
        job->replyBytes += bytes;
        size_t cap = job->transfer.maxReplyBytes;
        // A cap of 0 means no limit. A reply of exactly the cap passes: with 1000, byte 1000 is
        // kept and byte 1001 stops the transfer.
        if (cap == 0 || job->replyBytes <= cap) return true;
        job->tooLarge = true;
        // The swap frees the memory; clear() would keep the capacity.
        std::vector<char>().swap(job->received);
        return false;
    }

    // Called once for each piece of the body as it arrives, so the pieces are appended.
    static size_t onData(char* data, size_t size, size_t count, void* user) {
        auto* job = static_cast<Job*>(user);
        size_t bytes = size * count;
        if (!withinCap(job, bytes)) return 0;  // less than given: libcurl stops the transfer
        job->received.insert(job->received.end(), data, data + bytes);
        return bytes;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* job = static_cast<Job*>(user);
        size_t bytes = size * count;
        if (!withinCap(job, bytes)) return 0;  // less than given: libcurl stops the transfer
        std::string line(data, bytes);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            job->replyHeaders.clear();  // a new response (after a redirect or "100 Continue")
            return bytes;
        }
        // The blank line that ends the headers has no colon and is skipped here. For
        // "Content-Type: text/html" the colon is at 12 and the value starts at 14.
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) return bytes;
        size_t value = line.find_first_not_of(" \t", colon + 1);
        job->replyHeaders.emplace_back(line.substr(0, colon),
                                       value == std::string::npos ? "" : line.substr(value));
        return bytes;
    }

    // Sorts failures of the transfer itself. HTTP error statuses and the cap are dealt with in
    // finish before or after this.
    static HttpFailure classify(CURLcode code) {
        switch (code) {
            case CURLE_COULDNT_CONNECT:
                return HttpFailure::Refused;
            case CURLE_OPERATION_TIMEDOUT:
                return HttpFailure::TimedOut;
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
                return HttpFailure::HostNotFound;
            case CURLE_FILESIZE_EXCEEDED:
                return HttpFailure::TooLarge;
            default:
                return HttpFailure::Other;
        }
    }

    // Worker thread only. Sets up the easy handle, then gives it to the multi handle; the transfer
    // moves on in later curl_multi_perform calls.
    void begin(const std::shared_ptr<Job>& job) {
        CURL* easy = curl_easy_init();
        const HttpTransfer& t = job->transfer;
        curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTransport::onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlTransport::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, job.get());
        // A reply that announces a body past the cap is refused before any of it arrives.
        if (t.maxReplyBytes > 0)
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxReplyBytes));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->error);
        // Keeps libcurl from using signals for timeouts, which does not work with several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, t.connectTimeoutSeconds);
        // Limits the whole transfer, connecting included, not the wait between two reads.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, t.readTimeoutSeconds);
        // A URL with another scheme, such as "file", fails and ends up as HttpFailure::Other.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        switch (t.type) {
            case HttpRequest::Type::POST:
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
                // Without a content type of its own, libcurl sends the form content type.
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(t.body.size()));
                // Copies as many bytes as the size set just before, so that option must come
                // first; without it the body would end at its first zero byte.
                curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, t.body.empty() ? "" : t.body.data());
                break;
            case HttpRequest::Type::PUT:
                // Changes just the method word. The post fields below are what make libcurl send a
                // body.
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(t.body.size()));
                curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, t.body.empty() ? "" : t.body.data());
                break;
            case HttpRequest::Type::DELETE:
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
                break;
            // Left at libcurl's own default, a GET.
            default:
                break;
        }
        // The append copies the string and returns the head of the list. libcurl does not copy the
        // list itself, so the job keeps it until the easy handle is cleaned up.
        for (const auto& h : t.headers) job->headers = curl_slist_append(job->headers, h.c_str());
        if (job->headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job->headers);
        curl_multi_add_handle(_multi, easy);
        _running[easy] = job;
    }

    // Turns a finished transfer into an HttpResult, frees its handles and reports it. The local
    // shared pointer keeps the job alive once it has left _running.
    void finish(CURL* easy, CURLcode code) {
        auto job = _running[easy];
        _running.erase(easy);
        HttpResult result;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // Stays 0 when no response came at all.
        result.code = status;
        // Handed over for failures too, so a 404 still carries its error page; a reply past the
        // cap loses its body below.
        result.data = std::move(job->received);
        result.headers = std::move(job->replyHeaders);
        // Checked first: when a callback stops the transfer, libcurl reports a write error, which
        // classify would turn into Other.
        if (job->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            result.failure = HttpFailure::TooLarge;
            result.error = "the reply was too large (over " + std::to_string(job->transfer.maxReplyBytes) +
                           " bytes); it was cut off";
            std::vector<char>().swap(result.data);
        } else if (code != CURLE_OK) {
            result.failure = classify(code);
            result.error = job->error[0] ? job->error : curl_easy_strerror(code);
        } else if (status < 200 || status >= 300) {
            // Any status outside 200 to 299 lands here, so a 304 counts as failed too.
            result.failure = HttpFailure::HttpStatus;
            result.error = "HTTP status " + std::to_string(status);
        } else {
            result.succeeded = true;
        }
        curl_multi_remove_handle(_multi, easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(job->headers);
        // Runs on the worker thread, so done must not touch anything that belongs to the client's
        // thread.
        job->done(job->id, std::move(result));
    }

    void run() {
        while (!_stop) {
            std::deque<std::shared_ptr<Job>> queued;
            {
                // Held just for the swap, so start never waits while transfers are being set up.
                std::lock_guard<std::mutex> lock(_mutex);
                queued.swap(_queued);
            }
            for (auto& job : queued) begin(job);
            int active = 0;
            curl_multi_perform(_multi, &active);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(_multi, &left)) {
                // The result is passed by value because finish removes the handle, after which msg
                // is no longer valid.
                if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
            }
            if (_stop) break;
            // Sleeps until a socket is ready, a wakeup comes or 200 ms pass. A wakeup sent just
            // before this call is not lost: the poll then returns at once.
            curl_multi_poll(_multi, nullptr, 0, 200, nullptr);
        }
    }

    CURLM* _multi = nullptr;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    // Guards _queued alone. _running needs no lock, as the worker alone uses it until the join.
    std::mutex _mutex;
    std::deque<std::shared_ptr<Job>> _queued;
    std::map<CURL*, std::shared_ptr<Job>> _running;
};

}  // namespace

std::unique_ptr<HttpTransport> makeCurlTransport() {
    return std::make_unique<CurlTransport>();
}

// --- HttpClient ---

HttpClient::HttpClient()
    : _inbox(std::make_shared<Inbox>()), _transport(g_factory ? g_factory() : makeCurlTransport()) {}

HttpClient::~HttpClient() {
    _transport.reset();  // joins the worker: nothing can reach the inbox after this
    // Requests without a delivered reply give back the reference from send; their callbacks are
    // not called.
    for (auto& [id, request] : _pending) request->release();
}

HttpClient* HttpClient::getInstance() {
    if (!g_client) g_client = new HttpClient();
    return g_client;
}

// Gives null instead of creating a client.
HttpClient* HttpClient::peekInstance() {
    return g_client;
}

void HttpClient::destroyInstance() {
    HttpClient* c = g_client;
    // Cleared before the delete, so a deliver still on the stack sees that its client is gone and
    // stops.
    g_client = nullptr;
    delete c;
}

void HttpClient::setTransportFactory(TransportFactory factory) {
    g_factory = std::move(factory);
}

void HttpClient::deliverCompleted() {
    if (g_client) g_client->deliver();
}

void HttpClient::send(HttpRequest* request) {
    if (!request) return;
    // Paired with the release in deliver, or in the destructor if no reply is delivered.
    request->retain();
    // The key is the id and not the request, so one request can be sent twice and get two replies.
    uint64_t id = _nextId++;
    _pending[id] = request;
    HttpTransfer t;
    t.url = request->getUrl();
    t.type = request->getRequestType();
    t.body = request->getRequestData();
    t.headers = request->getHeaders();
    t.connectTimeoutSeconds = _connectTimeout;
    t.readTimeoutSeconds = _readTimeout;
    t.maxReplyBytes = kMaxReplyBytes;
    // Weak, so a result that comes after the client is gone finds no inbox and is dropped.
    std::weak_ptr<Inbox> inbox = _inbox;
    _transport->start(id, std::move(t), [inbox](uint64_t doneId, HttpResult result) {
        if (auto box = inbox.lock()) {
            std::lock_guard<std::mutex> lock(box->mutex);
            box->done.emplace_back(doneId, std::move(result));
        }
    });
}

void HttpClient::deliver() {
    std::vector<std::pair<uint64_t, HttpResult>> done;
    {
        std::lock_guard<std::mutex> lock(_inbox->mutex);
        // Callbacks then run without the lock and may send again. Results that arrive meanwhile
        // wait for the next call.
        done.swap(_inbox->done);
    }
    for (auto& [id, result] : done) {
        // The client may be destroyed by a callback: stop delivering then.
        if (g_client != this) return;
        auto it = _pending.find(id);
        // An id reported a second time has no entry any more and is skipped.
        if (it == _pending.end()) continue;
        HttpRequest* request = it->second;
        // Erased before the callback: if that destroys the client, the destructor does not release
        // this request, and the release below stays the right one.
        _pending.erase(it);
        auto* response = new HttpResponse(request);
        response->setSucceed(result.succeeded);
        response->setResponseCode(result.code);
        response->setResponseData(std::move(result.data));
        response->setErrorBuffer(result.error);
        // Makes the failure agree with the success flag and the code, for transports that leave it
        // unset. Failed with None and code 404 becomes HttpStatus; with code 0 or 200 it becomes
        // Other.
        HttpFailure failure = result.failure;
        if (result.succeeded)
            failure = HttpFailure::None;
        else if (failure == HttpFailure::None)
            failure = result.code != 0 && (result.code < 200 || result.code >= 300) ? HttpFailure::HttpStatus
                                                                                    : HttpFailure::Other;
        response->setFailure(failure);
        response->setResponseHeaders(std::move(result.headers));
        // A copy, so the function stays alive while it runs even if the request gets a new
        // callback.
        HttpRequest::Callback callback = request->getCallback();
        if (callback) callback(this, response);
        response->release();
        request->release();
    }
}

}  // namespace engine::network
