/*
 * Encrypts request text with the key and IV in KeyData[0] and makes the result fit for a URL.
 * url_CBC_Encode hands the text to CBCMain, frees the buffer it gets back, and percent-encodes the
 * text that base64::encode2 made of it. CBCMain reads the shared record afresh on each call, so a
 * change by setRequestKeyIV holds from the next call on. The record has no lock here, so it must
 * not be changed while another thread encodes.
 */
#include "cipher/RequestCipher.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cipher/Aes.h"
#include "cipher/Encoding.h"
#include "cipher/base64.h"

namespace {

void check(int32_t result, const char* message) {
    if (result != 0) Error(result, message);
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

int CBCMain(int decrypt, const uint8_t* in, int len, int* outLen, uint8_t** outBuf) {
    // The request key never comes from the console here: the game's only key is KeyData[0].
    const AesTestVector& record = KeyData[0];
    AesAlgInfo ctx{};
    AES_SetAlgInfo(MODE_CBC, PKCS_PADDING, record.iv, &ctx);

    // The output length has to fit the int the caller gets back.
    if (len < 0 || len > INT_MAX - 16) Error(CTR_FATAL_ERROR, "CBCMain() returns.");

    int32_t u = 0;
    int32_t f = 0;
    int32_t result = 0;
    uint8_t* out = nullptr;
    if (decrypt == 0) {
        check(AES_EncKeySchedule(record.key, record.keyLen, &ctx), "AES_EncKeySchedule() returns.");
        check(AES_EncInit(&ctx), "AES_EncInit() returns.");
        // PKCS#7 adds 1 to 16 bytes, so the output is the next multiple of 16 above len: 20 bytes
        // need 32, and so do 16. The length limit above leaves room for this extra block.
        out = static_cast<uint8_t*>(std::calloc(size_t(len) / 16 * 16 + 16, 1));
        if (out == nullptr) Error(CTR_FATAL_ERROR, "CBCMain() returns.");
        check(AES_EncUpdate(&ctx, in, len, out, &u), "AES_EncUpdate() returns.");
        result = AES_EncFinal(&ctx, out + u, &f);
        check(result, "AES_EncFinal() returns.");
    } else {
        check(AES_DecKeySchedule(record.key, record.keyLen, &ctx), "AES_DecKeySchedule() returns.");
        check(AES_DecInit(&ctx), "AES_DecInit() returns.");
        // The decrypted text is never longer than the ciphertext. A length of 0 asks for one byte,
        // because calloc may return null for zero bytes and that would count as a failure.
        out = static_cast<uint8_t*>(std::calloc(len > 0 ? size_t(len) : 1, 1));
        if (out == nullptr) Error(CTR_FATAL_ERROR, "CBCMain() returns.");
        check(AES_DecUpdate(&ctx, in, len, out, &u), "AES_DecUpdate() returns.");
        result = AES_DecFinal(&ctx, out + u, &f);
        check(result, "AES_DecFinal() returns.");
    }
    *outBuf = out;
    *outLen = u + f;
    return result;
}

std::string url_CBC_Encode(const std::string& json) {
    int n = 0;
    uint8_t* buf = nullptr;
    // A text too long for the cipher's int length must not be cut short: CBCMain refuses it.
    const int len = json.size() > size_t(INT_MAX) ? -1 : int(json.size());
    CBCMain(0, reinterpret_cast<const uint8_t*>(json.data()), len, &n, &buf);
    const std::string text = base64::encode2(buf, size_t(n));
    std::free(buf);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string encoded;
    encoded.reserve(text.size() + text.size() / 4);
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            encoded += char(c);
        } else {
            // A '+' becomes %2b, for example; left as it is, a form decoder would read it as a
            // space. Since c is unsigned, c >> 4 stays within 0..15 and indexes kHex correctly.
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0f];
        }
    }
    return encoded;
}

std::string url_CBC_Decode(const std::string& /*text*/) {
    return std::string();
}

bool setRequestKeyIV(const char* key, const char* ivHex) {
    // Both arguments are checked in full before the record is touched, so a false result leaves
    // the old key and IV in place. A null argument keeps the current value.
    if (key != nullptr) {
        if (std::strlen(key) != 16) return false;
        for (int i = 0; i < 16; ++i) {
            if (static_cast<unsigned char>(key[i]) > 0x7f) return false;
        }
    }
    uint8_t iv[16];
    if (ivHex != nullptr) {
        if (std::strlen(ivHex) != 32) return false;
        for (int i = 0; i < 16; ++i) {
            const int byte = encoding::hexByte(ivHex[2 * i], ivHex[2 * i + 1]);
            if (byte < 0) return false;
            iv[i] = uint8_t(byte);
        }
    }

    AesTestVector& record = KeyData[0];
    if (key != nullptr) {
        // The field has 56 bytes; clearing it first leaves nothing of a longer earlier key behind
        // the new 16.
        std::memset(record.key, 0, sizeof(record.key));
        std::memcpy(record.key, key, 16);
        record.keyLen = 16;
    }
    if (ivHex != nullptr) {
        std::memcpy(record.iv, iv, 16);
        record.ivLen = 16;
    }

    // Keep the record's sample ciphertext that of its sample plaintext under the new key.
    AesAlgInfo ctx{};
    int32_t u = 0;
    int32_t f = 0;
    AES_SetAlgInfo(MODE_CBC, PKCS_PADDING, record.iv, &ctx);
    AES_EncKeySchedule(record.key, 16, &ctx);
    AES_EncInit(&ctx);
    // The record's cipher field has 48 bytes, so the sample plaintext must stay below 48: 47 bytes
    // pad to 48, but 48 would pad to 64.
    AES_EncUpdate(&ctx, record.plain, record.ptLen, record.cipher, &u);
    AES_EncFinal(&ctx, record.cipher + u, &f);
    record.ctLen = u + f;
    std::memset(&ctx, 0, sizeof(ctx));
    return true;
}
