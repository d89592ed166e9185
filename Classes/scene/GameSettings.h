// Deployment settings: where the web API and the match server are, the request key and IV, and
// the store page. Build-time defaults come from CMake; the host may override them at start.
// None of them is ever logged.
#pragma once

#include <string>

class GameSettings {
  public:
    static GameSettings& get();

    // Base URL of the web API ("http://host:port"), without a trailing slash.
    const std::string& webApi() const { return _webApi; }
    const std::string& matchHost() const { return _matchHost; }
    int matchPort() const { return _matchPort; }
    const std::string& storeUrl() const { return _storeUrl; }

    // Each setter checks its value. On bad input it changes nothing, returns false and puts one
    // line naming the setting into error.
    bool setWebApi(const std::string& url, std::string* error);
    bool setMatchServer(const std::string& hostPort, std::string* error);
    bool setRequestKey(const std::string& key, std::string* error);
    bool setRequestIv(const std::string& ivHex, std::string* error);
    bool setStoreUrl(const std::string& url, std::string* error);

    // Applies QUILLET_WEB_API, QUILLET_MATCH_SERVER, QUILLET_REQUEST_KEY and QUILLET_REQUEST_IV
    // where they are set. Stops at the first bad one.
    bool applyEnvironment(std::string* error);

  private:
    GameSettings();
    std::string _webApi;
    std::string _matchHost;
    int _matchPort = 3333;
    std::string _storeUrl;
};
