// Feeds arbitrary reply bodies to the reply decoder. Besides the sanitizers' checks it holds the
// decoder to what the reply handlers rely on: the result fits the buffer, a zero follows it, and the
// bytes re-encode to the symbols that were read.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cipher/Base64Utils.h"
#include "cipher/base64.h"

namespace {

bool isSymbol(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The decoder reports malformed bodies on standard output; keep the run's log readable.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* body = reinterpret_cast<const char*>(data);

    // The symbols before the first '=', and whether a '=' ended them.
    std::string symbols;
    bool stopped = false;
    for (size_t i = 0; i < size && !stopped; ++i) {
        if (body[i] == '=') {
            stopped = true;
        } else if (isSymbol(static_cast<unsigned char>(body[i]))) {
            symbols += body[i];
        }
    }
    const size_t groups = symbols.size() / 4;
    const size_t rest = symbols.size() % 4;

    char* out = nullptr;
    const int n = Mbase64Decode(body, size, &out);
    if (out == nullptr) {
        require(n == 0 && stopped && rest == 1);  // only a lone symbol before '=' is refused
        return 0;
    }
    require(n >= 0 && size_t(n) <= size / 4 * 3 + size % 4 * 3 / 4);
    require(out[n] == '\0');
    const size_t tail = stopped && rest >= 2 ? rest - 1 : 0;
    require(size_t(n) == groups * 3 + tail);
    const std::string again = base64::encode2(reinterpret_cast<const unsigned char*>(out), groups * 3);
    require(again == symbols.substr(0, groups * 4));
    delete[] out;
    return 0;
}
