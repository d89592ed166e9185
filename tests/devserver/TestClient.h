// A client of the devserver written apart from it: its own record packing and its own request
// encoding (OpenSSL's EVP cipher and base64 blocks), so the tests check the server against an
// independent reading of the protocols.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace testclient {

struct Wire {
    std::int32_t proc = 0, value1 = 0, value2 = 0;
    std::string id;  // up to the first zero of the 40 bytes
    std::array<unsigned char, 128> text{};
    float f(int i) const;
    std::string textString() const;
};

std::array<unsigned char, 180> pack(std::int32_t proc, std::int32_t value1, std::int32_t value2,
                                    const std::string& id, float d1 = 0, float d2 = 0, float d3 = 0,
                                    float d4 = 0);
Wire unpack(const unsigned char* bytes);

// A blocking TCP client of the match server.
class MatchClient {
  public:
    explicit MatchClient(int port);
    ~MatchClient();
    bool connected() const { return fd_ >= 0; }
    void send(const std::array<unsigned char, 180>& record);
    void sendRaw(const std::string& bytes);
    // One whole record within the time limit; nullopt on timeout or close.
    std::optional<Wire> receive(int timeoutMs = 3000);
    // The size of the next single read (how the game reads: one read is one record).
    std::optional<std::string> readOnce(int timeoutMs = 3000);
    // True when the server closed the connection within the time limit (no more data).
    bool closedByServer(int timeoutMs = 3000);
    void close();
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

struct Cipher {
    std::string key;  // 16 ASCII characters
    std::array<unsigned char, 16> iv{};
};
Cipher cipherFromHex(const std::string& key, const std::string& ivHex);

// JSON built the way the game writes it: members in order, every value a string, no whitespace.
std::string gameJson(const std::vector<std::pair<std::string, std::string>>& members);
// "jsonbody=" + percent-encoded base64 of AES-128-CBC with PKCS#7.
std::string encodeBody(const Cipher& cipher, const std::string& json);
std::string percentEncode(const std::string& text);
std::string base64(const std::string& bytes);
std::optional<std::string> unbase64(const std::string& text);

struct WebReply {
    int status = 0;
    std::string body;
    std::string xml;  // decoded body
    pugi::xml_document doc;
    bool parsed = false;
    bool transportError = false;
    std::string text(const char* path) const;  // "RESPONSE/..." first match
    int number(const char* path) const;
};

// POST to "/tz/view/api/<file>" on loopback.
std::unique_ptr<WebReply> post(int port, const std::string& file, const std::string& body);

}  // namespace testclient
