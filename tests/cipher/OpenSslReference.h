// Independent references for the cipher tests: OpenSSL's AES and base64, and small byte helpers.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/Aes.h"

namespace cipher_test {

using Bytes = std::vector<uint8_t>;

// Two digits make a byte, and an odd digit at the end is dropped. Text that does not start a
// hexadecimal number makes std::stoi throw, so a mistyped constant of that kind stops the test.
inline Bytes fromHex(std::string_view hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

inline Bytes randomBytes(std::mt19937& rng, size_t n) {
    // The distribution is over int because the standard does not allow it for 8-bit types; each
    // value is then narrowed to a byte.
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes out(n);
    for (auto& b : out) b = uint8_t(byte(rng));
    return out;
}

inline Bytes toBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// OpenSSL's cipher for one of our modes and a 16-, 24- or 32-byte key.
inline const EVP_CIPHER* opensslCipher(int32_t mode, size_t keyLen) {
    // Any length other than 16 or 24 selects the 256-bit ciphers, so callers must pass a valid key
    // size.
    const int k = keyLen == 16 ? 0 : keyLen == 24 ? 1 : 2;
    const EVP_CIPHER* const ecb[] = {EVP_aes_128_ecb(), EVP_aes_192_ecb(), EVP_aes_256_ecb()};
    const EVP_CIPHER* const cbc[] = {EVP_aes_128_cbc(), EVP_aes_192_cbc(), EVP_aes_256_cbc()};
    const EVP_CIPHER* const ofb[] = {EVP_aes_128_ofb(), EVP_aes_192_ofb(), EVP_aes_256_ofb()};
    // The cfb128 variants feed back a whole 16-byte block, unlike OpenSSL's 1-bit and 8-bit ones,
    // which give other ciphertext.
    const EVP_CIPHER* const cfb[] = {EVP_aes_128_cfb128(), EVP_aes_192_cfb128(), EVP_aes_256_cfb128()};
    switch (mode) {
        case MODE_ECB:
            return ecb[k];
        case MODE_CBC:
            return cbc[k];
        case MODE_OFB:
            return ofb[k];
        default:
            return cfb[k];
    }
}

// One whole message through OpenSSL; padding applies to ECB and CBC only.
inline Bytes openssl(bool decrypt, int32_t mode, bool pkcs, const Bytes& key, const Bytes& iv,
                     const Bytes& in) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(in.size() + 32);
    int n = 0;
    int f = 0;
    // Each step runs only if the ones before it succeeded, and the context is released before the
    // throw, so a refusal does not leak it.
    bool ok = EVP_CipherInit_ex(ctx, opensslCipher(mode, key.size()), nullptr, key.data(),
                                iv.empty() ? nullptr : iv.data(), decrypt ? 0 : 1) == 1;
    // With padding off, the final call fails on a partial block in ECB or CBC, which ends in the
    // exception below.
    ok = ok && EVP_CIPHER_CTX_set_padding(ctx, pkcs ? 1 : 0) == 1;
    ok = ok && EVP_CipherUpdate(ctx, out.data(), &n, in.data(), int(in.size())) == 1;
    ok = ok && EVP_CipherFinal_ex(ctx, out.data() + n, &f) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) throw std::runtime_error("OpenSSL refused the message");
    out.resize(size_t(n + f));
    return out;
}

// OpenSSL's base64 of a whole buffer, without line breaks.
inline std::string opensslBase64(const Bytes& in) {
    // Each started group of three bytes takes four characters, and EVP_EncodeBlock adds a
    // terminating zero. Four bytes need 8 + 1; the returned length leaves the zero out.
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), in.data(), int(in.size()));
    out.resize(size_t(n));
    return out;
}

inline Bytes opensslUnbase64(const std::string& text) {
    // EVP_DecodeBlock reports three bytes for each group of four and decodes '=' as zero bits. The
    // '=' signs at the end are therefore counted and taken off: YQ== reports 3 and keeps 1.
    Bytes out(text.size() / 4 * 3 + 3);
    const int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) throw std::runtime_error("OpenSSL refused the base64 text");
    size_t pad = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++pad;
    out.resize(size_t(n) - pad);
    return out;
}

}  // namespace cipher_test
