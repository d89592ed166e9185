/*
 * Speaks the devserver's two protocols from the test side: fixed 180-byte records over TCP, and
 * encrypted form posts over HTTP. On the match side pack lays out a record, MatchClient sends and
 * reads the bytes, and unpack turns them back into a Wire. On the web side gameJson output goes
 * through encodeBody (encrypt, base64, percent-encode) to post, which decodes the base64 XML
 * answer into a WebReply. Failures come back as nullopt, flags or a closed descriptor, so a test
 * can assert on them.
 */
#include "TestClient.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace testclient {

namespace {

void putLe(unsigned char* at, std::uint32_t v) {
    at[0] = v & 0xFF;
    at[1] = (v >> 8) & 0xFF;
    at[2] = (v >> 16) & 0xFF;
    at[3] = (v >> 24) & 0xFF;
}

std::uint32_t getLe(const unsigned char* at) {
    // The top byte is widened before the shift because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

std::uint32_t floatBits(float f) {
    // Copies the bit pattern, not the value: 1.0f gives 0x3F800000, which putLe writes as 00 00 80
    // 3F.
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

float Wire::f(int i) const {
    // Reads the i-th little-endian float of the text area; i must be 0 to 31, since 4 * 31 + 4 =
    // 128.
    const std::uint32_t u = getLe(text.data() + 4 * i);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

std::string Wire::textString() const {
    return std::string(reinterpret_cast<const char*>(text.data()),
                       strnlen(reinterpret_cast<const char*>(text.data()), 128));
}

std::array<unsigned char, 180> pack(std::int32_t proc, std::int32_t value1, std::int32_t value2,
                                    const std::string& id, float d1, float d2, float d3, float d4) {
    // Zero-filled first, so a short id is padded with zeros and the bytes after the fourth float,
    // 68 to 179, stay zero.
    std::array<unsigned char, 180> r{};
    putLe(&r[0], static_cast<std::uint32_t>(proc));
    putLe(&r[4], static_cast<std::uint32_t>(value1));
    putLe(&r[8], static_cast<std::uint32_t>(value2));
    // The id field is bytes 12 to 51. A longer id is cut at 40 bytes and then has no terminating
    // zero, which is why unpack bounds its strnlen.
    std::memcpy(&r[12], id.data(), std::min<std::size_t>(id.size(), 40));
    putLe(&r[52], floatBits(d1));
    putLe(&r[56], floatBits(d2));
    putLe(&r[60], floatBits(d3));
    putLe(&r[64], floatBits(d4));
    return r;
}

// The caller must supply 180 readable bytes: 52 of header and id, then 128 of text.
Wire unpack(const unsigned char* b) {
    Wire w;
    w.proc = static_cast<std::int32_t>(getLe(b));
    w.value1 = static_cast<std::int32_t>(getLe(b + 4));
    w.value2 = static_cast<std::int32_t>(getLe(b + 8));
    w.id.assign(reinterpret_cast<const char*>(b + 12), strnlen(reinterpret_cast<const char*>(b + 12), 40));
    std::memcpy(w.text.data(), b + 52, 128);
    return w;
}

MatchClient::MatchClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect leaves fd_ at -1, which is what connected() tests.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Turns off Nagle's delay, so a small record is not held back waiting for an acknowledgement.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

MatchClient::~MatchClient() {
    close();
}

void MatchClient::close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting the descriptor makes a second close, or the destructor after an explicit one, do
    // nothing instead of closing a reused number.
    fd_ = -1;
}

void MatchClient::send(const std::array<unsigned char, 180>& record) {
    sendRaw(std::string(reinterpret_cast<const char*>(record.data()), record.size()));
}

void MatchClient::sendRaw(const std::string& bytes) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return rather than a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::optional<Wire> MatchClient::receive(int timeoutMs) {
    unsigned char buf[180];
    std::size_t have = 0;
    while (have < 180) {
        pollfd p{fd_, POLLIN, 0};
        // The limit applies to each wait, so a record arriving in pieces can take longer in total.
        // Bytes of an unfinished record are dropped on timeout.
        if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
        const ssize_t n = ::recv(fd_, buf + have, 180 - have, 0);
        if (n <= 0) return std::nullopt;
        have += static_cast<std::size_t>(n);
    }
    return unpack(buf);
}

std::optional<std::string> MatchClient::readOnce(int timeoutMs) {
    char buf[180];
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    // Deliberately a single recv with no topping up: the length of the result shows how much
    // arrived together, up to 180 bytes.
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

bool MatchClient::closedByServer(int timeoutMs) {
    char buf[512];
    // Pending data is read and discarded until the stream ends; each arrival restarts the time
    // limit.
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return true;  // end of stream or reset
    }
}

Cipher cipherFromHex(const std::string& key, const std::string& ivHex) {
    Cipher c;
    c.key = key;
    // ivHex needs 32 hex digits, two per byte: "0a1f..." gives iv[0] = 10 and iv[1] = 31. Text
    // that is too short makes std::stoi or substr throw.
    for (std::size_t i = 0; i < 16; ++i)
        c.iv[i] = static_cast<unsigned char>(std::stoi(ivHex.substr(2 * i, 2), nullptr, 16));
    return c;
}

std::string gameJson(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i) out += ",";
        out += "\"" + members[i].first + "\":\"";
        for (const char c : members[i].second) {
            // Only quotes and backslashes in values are escaped; member names are written as they
            // are.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += "\"";
    }
    return out + "}";
}

std::string base64(const std::string& bytes) {
    // Four characters per started group of three bytes, plus one for the zero EVP_EncodeBlock
    // appends: 4 bytes need 4 * 2 + 1 = 9.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
}

std::optional<std::string> unbase64(const std::string& text) {
    if (text.size() % 4) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3 + 1);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    std::size_t len = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts padding as decoded bytes, so each '=' takes one off: "TQ==" decodes
    // to 3, less 2, leaving "M".
    if (!text.empty() && text.back() == '=') --len;
    if (text.size() > 1 && text[text.size() - 2] == '=') --len;
    return std::string(reinterpret_cast<const char*>(out.data()), len);
}

std::string percentEncode(const std::string& text) {
    std::string out;
    // Unsigned, because std::isalnum must not get a negative value and %02x must print two digits.
    // Base64's '+' becomes %2b, so form decoding cannot read it as a space.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02x", c);
            out += buf;
        }
    }
    return out;
}

std::string encodeBody(const Cipher& cipher, const std::string& json) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Padding adds 1 to 16 bytes, so 32 spare is enough: 16 bytes of JSON encrypt to 32. The key
    // must hold at least 16 bytes, as AES-128 reads that many from its pointer.
    std::vector<unsigned char> out(json.size() + 32);
    int n = 0, total = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(cipher.key.data()), cipher.iv.data());
    EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(json.data()),
                      static_cast<int>(json.size()));
    total = n;
    EVP_EncryptFinal_ex(ctx, out.data() + total, &n);
    total += n;
    EVP_CIPHER_CTX_free(ctx);
    return "jsonbody=" + percentEncode(base64(std::string(reinterpret_cast<const char*>(out.data()),
                                                          static_cast<std::size_t>(total))));
}

std::string WebReply::text(const char* path) const {
    // A path that matches nothing yields an empty string here and 0 in number(), the same as an
    // empty element.
    return doc.first_element_by_path(path).text().get();
}

int WebReply::number(const char* path) const {
    return doc.first_element_by_path(path).text().as_int();
}

std::unique_ptr<WebReply> post(int port, const std::string& file, const std::string& body) {
    auto reply = std::make_unique<WebReply>();
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    auto r = c.Post(("/tz/view/api/" + file).c_str(), body, "application/x-www-form-urlencoded");
    if (!r) {
        // No HTTP answer arrived, so status stays 0 and the body stays empty.
        reply->transportError = true;
        return reply;
    }
    reply->status = r->status;
    reply->body = r->body;
    // A body that is not base64 leaves xml empty and parsed false, while status and the raw body
    // remain available.
    if (auto xml = unbase64(r->body)) {
        reply->xml = *xml;
        reply->parsed = static_cast<bool>(reply->doc.load_string(reply->xml.c_str()));
    }
    return reply;
}

}  // namespace testclient
