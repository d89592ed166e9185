// Fuzzes the web API's request path: body decoding, then the endpoint over a fresh state.
// First byte: bits 0..2 choose the endpoint; bit 7 set means the rest is a plaintext JSON text
// that the harness encrypts with the test key first, so that the fuzzer reaches the JSON and the
// endpoint rules and not only the cipher's refusal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Codec.h"
#include "GameState.h"
#include "Journal.h"
#include "WebApi.h"

namespace {

const char* const kFiles[8] = {"device.php", "get_user_info.php", "get_my_info.php",      "get_bot_info.php",
                               "proc.php",   "rank2.php",         "get_special_list.php", "unknown.php"};

std::string percentEncode(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const devserver::CipherSettings cipher =
        *devserver::CipherSettings::parse("Fuzzing_Key_0001", "00112233445566778899aabbccddeeff", nullptr);
    const std::string file = kFiles[data[0] & 7];
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 0x80)
        body = "jsonbody=" + percentEncode(devserver::base64Encode(devserver::aesCbcEncrypt(cipher, body)));

    devserver::StateStore store;
    devserver::Journal journal(64);
    devserver::WebFaults faults;
    devserver::WebApi api(
        store, journal, faults, cipher, [](const std::string&) { return std::optional<std::int32_t>(1); },
        [](const std::string&) {});
    // A known player, so that the transactions run their rules.
    store.change([](devserver::GameState& s) {
        devserver::Player p;
        p.userToken = "u0001";
        p.deviceToken = "dev";
        s.players[p.userToken] = p;
        s.byDevice["dev"] = "u0001";
    });
    const devserver::WebOutcome out = api.handle(file, body);
    if (out.status == 200 && !out.closeWithoutBody && !devserver::base64Decode(out.body)) __builtin_trap();
    devserver::decodeRequestBody(cipher, std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
