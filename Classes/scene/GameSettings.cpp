/*
 * Holds one process-wide set of deployment values, filled with build-time defaults on first use
 * and then open to overriding from environment variables. Each value passes through its setter,
 * whichever source it comes from, so defaults and overrides meet the same checks. URLs and the
 * match server are kept in fields here, while the request key and IV are handed on to the cipher
 * and have no getter.
 */
#include "scene/GameSettings.h"

#include <cctype>
#include <cstdlib>

#include "cipher/RequestCipher.h"
#include "quillet/BuildSettings.h"

namespace {

bool isHttpUrl(const std::string& url) {
    auto starts = [&](const char* p) { return url.rfind(p, 0) == 0 && url.size() > std::string(p).size(); };
    if (!starts("http://") && !starts("https://")) return false;
    // Spaces, control characters and bytes outside ASCII are refused, so such characters must
    // arrive percent-encoded.
    for (unsigned char c : url)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

void fail(std::string* error, const std::string& line) {
    if (error) *error = line;
}

}  // namespace

GameSettings& GameSettings::get() {
    static GameSettings settings;
    return settings;
}

// Errors are dropped here: a default that fails its check leaves its field empty, and the port at
// 3333.
GameSettings::GameSettings() {
    setWebApi(QUILLET_DEFAULT_WEB_API, nullptr);
    setMatchServer(QUILLET_DEFAULT_MATCH_SERVER, nullptr);
    setStoreUrl(QUILLET_DEFAULT_STORE_URL, nullptr);
}

bool GameSettings::setWebApi(const std::string& url, std::string* error) {
    if (!isHttpUrl(url)) {
        fail(error, "QUILLET_WEB_API: expected an http:// or https:// URL");
        return false;
    }
    std::string trimmed = url;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    _webApi = trimmed;
    return true;
}

bool GameSettings::setMatchServer(const std::string& hostPort, std::string* error) {
    std::string host = hostPort;
    int port = 3333;
    // The last colon splits host from port, so "a:b:80" gives host "a:b", which the character
    // check below then refuses.
    size_t colon = hostPort.rfind(':');
    if (colon != std::string::npos) {
        host = hostPort.substr(0, colon);
        std::string digits = hostPort.substr(colon + 1);
        // Five digits at most keep atoi within int range. "70000" gets through here but fails the
        // range test, and "host:" has no digits, so its port becomes 0 and fails too.
        bool ok = !digits.empty() && digits.size() <= 5;
        for (char c : digits) ok = ok && std::isdigit(static_cast<unsigned char>(c));
        port = ok ? std::atoi(digits.c_str()) : 0;
        if (port < 1 || port > 65535) {
            fail(error, "QUILLET_MATCH_SERVER: the port must be a number from 1 to 65535");
            return false;
        }
    }
    bool hostOk = !host.empty() && host.size() < 254;
    for (unsigned char c : host) hostOk = hostOk && (std::isalnum(c) || c == '.' || c == '-');
    if (!hostOk) {
        fail(error, "QUILLET_MATCH_SERVER: expected host:port (port 3333 when omitted)");
        return false;
    }
    // Host and port are stored together, only after both have passed.
    _matchHost = host;
    _matchPort = port;
    return true;
}

bool GameSettings::setRequestKey(const std::string& key, std::string* error) {
    if (!setRequestKeyIV(key.c_str(), nullptr)) {
        fail(error, "QUILLET_REQUEST_KEY: expected exactly 16 ASCII characters");
        return false;
    }
    return true;
}

bool GameSettings::setRequestIv(const std::string& ivHex, std::string* error) {
    if (!setRequestKeyIV(nullptr, ivHex.c_str())) {
        fail(error, "QUILLET_REQUEST_IV: expected exactly 32 hexadecimal digits");
        return false;
    }
    return true;
}

bool GameSettings::setStoreUrl(const std::string& url, std::string* error) {
    if (!isHttpUrl(url)) {
        fail(error, "QUILLET_STORE_URL: expected an http:// or https:// URL");
        return false;
    }
    _storeUrl = url;
    return true;
}

// A variable that is set but empty counts as unset. Settings applied before the first bad one stay
// in force.
bool GameSettings::applyEnvironment(std::string* error) {
    auto env = [](const char* name) -> const char* {
        const char* v = std::getenv(name);
        return (v && *v) ? v : nullptr;
    };
    if (const char* v = env("QUILLET_WEB_API"); v && !setWebApi(v, error)) return false;
    if (const char* v = env("QUILLET_MATCH_SERVER"); v && !setMatchServer(v, error)) return false;
    if (const char* v = env("QUILLET_REQUEST_KEY"); v && !setRequestKey(v, error)) return false;
    if (const char* v = env("QUILLET_REQUEST_IV"); v && !setRequestIv(v, error)) return false;
    if (const char* v = env("QUILLET_STORE_URL"); v && !setStoreUrl(v, error)) return false;
    return true;
}
