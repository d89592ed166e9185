/*
 * Carries one exchange with the web API from request to parsed reply. postRequest records the
 * request's kind in the scene, builds the encrypted form body, arms the watchdog and sends. The
 * reply callback is meant to pass its response to receiveReply, which stops the watchdog and
 * either reports the failure or decodes the body for the caller's parser. That parser opens the
 * text with loadReply and reads it with textOf, intOf and pairsOf, and the remaining functions
 * bound values on their way into the scene. The exchanges share the scene's pendingRequest,
 * watchdog count and resultCode.
 */
#include "net/WebRequests.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

#include "cipher/Base64Utils.h"
#include "cipher/RequestCipher.h"
#include "engine/Platform.h"
#include "scene/GameScene.h"
#include "scene/GameSettings.h"

using namespace engine;
using network::HttpClient;
using network::HttpRequest;
using network::HttpResponse;

namespace web {

const char* const kNetworkMessage = "Network connection is being delayed. Please try again in a few minutes.";
const char* const kNetworkTitle = "Information";
const char* const kAppTarget = "2";
const char* const kDefaultTag = "APP_DEVICE";

namespace {

// The transfer's error text for the log. The web API's address is a deployment setting and never
// goes to the log, so the host name is blanked wherever the error text names it.
std::string withoutHost(const char* error) {
    std::string text = error ? error : "";
    const std::string& base = GameSettings::get().webApi();
    size_t scheme = base.find("://");
    std::string host = scheme == std::string::npos ? base : base.substr(scheme + 3);
    // The host name ends at a port or a path, so "myhost:8080/x" gives "myhost".
    host = host.substr(0, host.find_first_of(":/"));
    if (host.empty()) return text;
    // Each match shrinks to a single "*" at this position, so the search resumes just behind it
    // and the loop ends even if the host itself is "*".
    for (size_t at = text.find(host); at != std::string::npos; at = text.find(host, at + 1))
        text.replace(at, host.size(), "*");
    return text;
}

// Says at the console why a request failed, and which setting to look at. The player sees the
// game's own message either way. The server's own reason (a devserver's X-Devserver-Error) is
// passed on, cut short: it is the server's text.
void warnWhyItFailed(const HttpResponse& response, const char* file) {
    using network::HttpFailure;
    std::string reason = response.getResponseHeader("X-Devserver-Error").substr(0, 120);
    // The separator travels with the reason, so one format string gives "HTTP 500" without a
    // reason and "HTTP 500: no table" with one.
    std::string because = reason.empty() ? "" : ": " + reason;
    switch (response.getFailure()) {
        case HttpFailure::Refused:
            warn("web API: %s: the connection was refused; check that the server runs and QUILLET_WEB_API",
                 file);
            break;
        case HttpFailure::HostNotFound:
            warn("web API: %s: the server's host name is unknown; check QUILLET_WEB_API", file);
            break;
        case HttpFailure::TimedOut:
            warn("web API: %s: no answer in time; check that the server runs and QUILLET_WEB_API", file);
            break;
        case HttpFailure::TooLarge:
            warn("web API: %s: the reply was too large and was dropped; check QUILLET_WEB_API", file);
            break;
        case HttpFailure::HttpStatus:
            if (response.getResponseCode() == 400)
                warn(
                    "web API: %s was refused (HTTP 400%s); the request key or IV may not match the server's: "
                    "check QUILLET_REQUEST_KEY and QUILLET_REQUEST_IV",
                    file, because.c_str());
            else
                warn("web API: %s answered HTTP %ld%s; check QUILLET_WEB_API", file,
                     response.getResponseCode(), because.c_str());
            break;
        default:
            // This branch prints the transfer's own error text, which can name the host, so it
            // goes through withoutHost first.
            warn("web API: %s failed (%s); check that the server runs and QUILLET_WEB_API", file,
                 withoutHost(response.getErrorBuffer()).c_str());
            break;
    }
}

// The endpoint's file name, from the request's address, for the console.
std::string fileOf(const HttpRequest* request) {
    if (!request) return "the request";
    const std::string& url = request->getUrl();
    // Keeping only what follows the last slash leaves the server's address out of the console
    // line.
    size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

}  // namespace

void postRequest(GameScene& scene, int kind, const char* file, const nlohmann::ordered_json* body,
                 const char* tag, ReplyHandler handler) {
    // The closure holds a bare pointer, so the scene must still exist when the reply arrives.
    GameScene* target = &scene;
    postRequest(scene, kind, file, body, tag, [target, handler](HttpClient* client, HttpResponse* response) {
        (target->*handler)(client, response);
    });
}

void postRequest(GameScene& scene, int kind, const char* file, const nlohmann::ordered_json* body,
                 const char* tag, HttpRequest::Callback onReply) {
    scene.pendingRequest = kind;
    std::string data;
    if (body) {
        // Compact, keys in the order given; text that is not UTF-8 is sent with replacement
        // characters rather than failing the request.
        std::string json = body->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        data = "jsonbody=" + url_CBC_Encode(json);
    }
    // One watchdog for every request: scheduling it again restarts its count.
    scene.netCheckTicks = 0;
    scene.schedule(&GameScene::netCheck, 1.0f);

    auto* request = new HttpRequest();
    request->setUrl(GameSettings::get().webApi() + "/tz/view/api/" + file);
    request->setRequestType(HttpRequest::Type::POST);
    if (body) request->setRequestData(data.data(), data.size());
    request->setResponseCallback(std::move(onReply));
    if (tag) request->setTag(tag);
    HttpClient::getInstance()->send(request);
    request->release();

    scene.openLoadingView();
}

bool receiveReply(GameScene& scene, HttpResponse* response, const std::function<void(const char*)>& parse) {
    // Comes before every return, so the watchdog stops counting for a request that has ended,
    // whether it succeeded or failed.
    scene.unschedule(&GameScene::netCheck);
    if (!response) {
        scene.hideLoadingView();
        return false;
    }
    HttpRequest* request = response->getHttpRequest();
    log("HTTP Status Code: %ld, tag = %s", response->getResponseCode(),
        request ? request->getTag().c_str() : "");
    if (!response->isSucceed()) {
        log("response failed");
        log("error buffer: %s", withoutHost(response->getErrorBuffer()).c_str());
        warnWhyItFailed(*response, fileOf(request).c_str());
        scene.hideLoadingView();
        return false;
    }
    // Set before parse runs: if a parser posts a follow-up request, that request's kind is stored
    // here, and setting RequestDone afterwards would wipe it out. After a failed transfer the kind
    // is left as it was.
    scene.pendingRequest = RequestDone;
    const std::vector<char>& body = *response->getResponseData();
    // The decoded array is freed as soon as parse returns, so a parser must copy whatever it wants
    // to keep.
    char* text = nullptr;
    Mbase64Decode(body.data(), body.size(), &text);
    parse(text ? text : "");
    delete[] text;
    return true;
}

bool loadReply(GameScene& scene, pugi::xml_document& doc, const char* text, pugi::xml_node& response) {
    // Cleared before parsing, so a reply that is not XML leaves an empty code and not the "100" of
    // an earlier reply.
    scene.resultCode.clear();
    pugi::xml_parse_result result = doc.load_string(text ? text : "");
    if (!result) {
        log("Error description: %s", result.description());
        log("Error offset: %td", result.offset);
        return false;
    }
    response = doc.child("RESPONSE");
    scene.resultCode = response.child("RESULT_CODE").text().get();
    return true;
}

std::string textOf(const pugi::xml_node& parent, const char* name) {
    return parent.child(name).text().get();
}

int32_t intOf(const pugi::xml_node& parent, const char* name) {
    return parent.child(name).text().as_int(0);
}

bool pairsOf(const pugi::xml_node& parent, const char* name, std::vector<ReplyFields::Pair>& pairs) {
    if (ReplyFields::readPairs(parent.child(name).text().get(), pairs)) return true;
    log("%s: a number longer than %zu characters, list ignored", name, ReplyFields::kMaxNumberLength);
    return false;
}

void readQuestProgress(GameScene& scene, const std::vector<ReplyFields::Pair>& pairs) {
    size_t n = std::min(pairs.size(), std::size(scene.questProgress));
    for (size_t i = 0; i < n; ++i) {
        // Half a pair changes only its own field: "3:40,4:" sets step 3 and progress 40 in entry
        // 0, but only step 4 in entry 1, whose progress stays as it was.
        if (pairs[i].hasFirst) scene.questProgress[i].step = pairs[i].first;
        if (pairs[i].hasSecond) scene.questProgress[i].progress = pairs[i].second;
    }
}

void readOwnedKnives(GameScene& scene, const std::vector<ReplyFields::Pair>& pairs) {
    // Only the count starts over. Slots of ownedKnives at or past it may still hold older numbers,
    // so readers must go by the count.
    scene.ownedKnifeCount = 0;
    for (const ReplyFields::Pair& p : pairs) {
        if (scene.ownedKnifeCount >= static_cast<int32_t>(std::size(scene.ownedKnives))) break;
        if (!p.hasFirst || !p.hasSecond) continue;
        // The number indexes knifeItems below, so it is checked first; a skipped pair uses up no
        // slot. A knife given twice is listed twice, and its last uses count wins.
        if (p.first < 0 || p.first >= kKnifeKinds) continue;
        scene.ownedKnives[scene.ownedKnifeCount++] = p.first;
        scene.knifeItems[p.first].price = 0;
        scene.knifeItems[p.first].usesLeft = p.second;
    }
}

int32_t capExperience(int32_t xp) {
    constexpr int32_t kMaxExperience = 6000000;
    // As unsigned, -1 becomes 4294967295, which is above the cap, so it gives 6000000; 0 to
    // 6000000 pass unchanged.
    return static_cast<uint32_t>(xp) > static_cast<uint32_t>(kMaxExperience) ? kMaxExperience : xp;
}

int32_t clampToInt(int64_t v) {
    // Clamped while still 64 bits wide, since narrowing first would lose the high bits: 3000000000
    // gives 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace web
