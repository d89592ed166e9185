/*
 * Runs known vectors through the AES library and back, and measures its CBC speed. The vector
 * table is built from hexadecimal text, and ValidityTest walks it up to the record whose mode is
 * 0, keying one context per direction and feeding the ciphertext of the first into the second.
 * SpeedTest keeps two keyed contexts and pushes the same kilobyte through them again and again.
 * Both rely on runEncrypt and runDecrypt for the Init, Update and Final calls, so mode, IV and key
 * schedule must be set before. A nonzero result code ends the process in check, so the code after
 * a call handles success only.
 */
#include "cipher/AesTestTool.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "cipher/Encoding.h"

namespace {

// Copies hexadecimal text into bytes; returns the byte count.
template <size_t N>
constexpr int32_t fromHex(std::string_view hex, uint8_t (&out)[N]) {
    // N is the size of the target field, so text that would overflow it is refused: plain has 48
    // bytes and takes up to 96 digits. An odd digit count is refused because the last digit would
    // have no partner. Empty text passes and gives length 0, which is how the ECB records say they
    // have no IV.
    if (hex.size() % 2 != 0 || hex.size() / 2 > N) throw "bad test vector";
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        const int byte = encoding::hexByte(hex[2 * i], hex[2 * i + 1]);
        if (byte < 0) throw "bad test vector";
        out[i] = uint8_t(byte);
    }
    return int32_t(hex.size() / 2);
}

// Starts from a zeroed record, so bytes beyond each given length stay zero. The lengths come from
// the text itself: the 32 digits of kKey128 give a keyLen of 16.
constexpr AesTestVector record(int32_t mode, int32_t padType, std::string_view name, std::string_view key,
                               std::string_view iv, std::string_view plain, std::string_view cipher) {
    AesTestVector v{};
    v.mode = mode;
    v.padType = padType;
    // The comparison keeps one byte free for the terminating zero, so a name has at most 31
    // characters and can be printed with %s.
    if (name.size() >= sizeof(v.name)) throw "bad test vector";
    for (size_t i = 0; i < name.size(); ++i) v.name[i] = name[i];
    v.keyLen = fromHex(key, v.key);
    v.ivLen = fromHex(iv, v.iv);
    v.ptLen = fromHex(plain, v.plain);
    v.ctLen = fromHex(cipher, v.cipher);
    return v;
}

// The published block-cipher-mode examples (the first blocks of each), and one padded CBC message.
constexpr std::string_view kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr std::string_view kIv = "000102030405060708090a0b0c0d0e0f";
constexpr std::string_view kPlain32 = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51";
// 56 digits are 28 bytes, one whole block and 12 bytes more, so the records that use this text
// exercise an incomplete last block.
constexpr std::string_view kPlain28 = kPlain32.substr(0, 56);

void printBytes(const char* label, const uint8_t* bytes, int len) {
    std::printf("   %s =", label);
    for (int i = 0; i < len; ++i) std::printf(" %02X", bytes[i]);
    std::printf("\n");
}

void check(int32_t result, const char* message) {
    if (result != 0) Error(result, message);
}

// Runs len bytes through a keyed context from Init to Final; returns the output length.
int runEncrypt(AesAlgInfo* ctx, const uint8_t* in, int len, uint8_t* out) {
    int32_t u = 0;
    int32_t f = 0;
    check(AES_EncInit(ctx), "AES_EncInit() returns.");
    check(AES_EncUpdate(ctx, in, len, out, &u), "AES_EncUpdate() returns.");
    // Final continues right behind the u bytes of Update. For the padded 28-byte record Update
    // writes 16 bytes and Final the filled-up second block, 32 in all.
    check(AES_EncFinal(ctx, out + u, &f), "AES_EncFinal() returns.");
    return u + f;
}

int runDecrypt(AesAlgInfo* ctx, const uint8_t* in, int len, uint8_t* out) {
    int32_t u = 0;
    int32_t f = 0;
    check(AES_DecInit(ctx), "AES_DecInit() returns.");
    check(AES_DecUpdate(ctx, in, len, out, &u), "AES_DecUpdate() returns.");
    // Update has kept the last block back, so of 32 padded bytes it writes 16; Final removes the
    // four pad bytes and adds 12, which gives the 28 of the plaintext.
    check(AES_DecFinal(ctx, out + u, &f), "AES_DecFinal() returns.");
    return u + f;
}

}  // namespace

extern "C" {

// OFB and CFB share their first ciphertext block because both XOR the first plaintext block with
// the encrypted IV; they differ from the second block on. Their padType of 0 is neither padding
// constant, as these modes do not pad. The empty last record must stay, since it stops the loop in
// ValidityTest.
const AesTestVector TestData[8] = {
    record(MODE_ECB, NO_PADDING, "ECB-NO_PADDING : ", kKey128, "", kPlain32,
           "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"),
    record(MODE_ECB, NO_PADDING, "ECB-NO_PADDING : ", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "",
           kPlain32, "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"),
    record(MODE_ECB, NO_PADDING,
           "ECB-NO_PADDING : ", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "",
           kPlain32, "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"),
    record(MODE_CBC, NO_PADDING, "CBC-NO_PADDING", kKey128, kIv, kPlain32,
           "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"),
    record(MODE_CBC, PKCS_PADDING, "CBC-PKCS_PADDING", kKey128, kIv, kPlain28,
           "7649abac8119b246cee98e9b12e9197dd6fc760b444f9db9c80c009b08cdae59"),
    record(MODE_OFB, 0, "OFB", kKey128, kIv, kPlain28,
           "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52da"),
    record(MODE_CFB, 0, "CFB", kKey128, kIv, kPlain28,
           "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad"),
    AesTestVector{},
};

int ValidityTest() {
    for (int n = 0; TestData[n].mode != 0; ++n) {
        const AesTestVector& v = TestData[n];
        const bool stream = v.mode == MODE_OFB || v.mode == MODE_CFB;
        AesAlgInfo enc{};
        AesAlgInfo dec{};
        // A record holds at most 48 bytes of plaintext, which padding can extend to 64.
        uint8_t cipher[64] = {};
        uint8_t plain[64] = {};

        std::printf("\n==== test %d : %s\n", n, v.name);
        printBytes("UK", v.key, v.keyLen);
        printBytes("PT", v.plain, v.ptLen);

        AES_SetAlgInfo(v.mode, v.padType, v.ivLen > 0 ? v.iv : nullptr, &enc);
        check(AES_EncKeySchedule(v.key, v.keyLen, &enc), "AES_EncKeySchedule() returns.");
        const int ctLen = runEncrypt(&enc, v.plain, v.ptLen, cipher);
        printBytes("ET", cipher, ctLen);

        AES_SetAlgInfo(v.mode, v.padType, v.ivLen > 0 ? v.iv : nullptr, &dec);
        // Decryption in these two modes XORs the data with the output of the forward cipher, so
        // the inverse schedule would produce a different keystream and the text would not come
        // back.
        if (stream) {
            check(AES_EncKeySchedule(v.key, v.keyLen, &dec), "AES_EncKeySchedule() returns.");
        } else {
            check(AES_DecKeySchedule(v.key, v.keyLen, &dec), "AES_DecKeySchedule() returns.");
        }
        const int ptLen = runDecrypt(&dec, cipher, ctLen, plain);
        // The lengths are compared first, so memcmp runs only over a length that equals the
        // record's. A mismatch prints the decrypted bytes and the loop goes on to the next record.
        if (ptLen == v.ptLen && std::memcmp(plain, v.plain, size_t(ptLen)) == 0) {
            std::printf("   DT = (OK)\n");
        } else {
            printBytes("DT", plain, ptLen);
        }
    }
    return 0;
}

int SpeedTest() {
    constexpr int kRounds = 3;
    constexpr int kRuns = 36000;
    constexpr int kBytes = 1024;
    uint8_t key[32];
    uint8_t iv[16];
    for (int i = 0; i < 32; ++i) key[i] = uint8_t(i * 7 + 1);
    for (int i = 0; i < 16; ++i) iv[i] = uint8_t(i * 13 + 5);
    std::vector<uint8_t> zero(kBytes, 0);
    // 1,024 bytes are 64 whole blocks, so without padding the output is exactly as long as the
    // input.
    std::vector<uint8_t> cipher(kBytes);
    std::vector<uint8_t> plain(kBytes);

    AesAlgInfo enc{};
    AesAlgInfo dec{};
    AES_SetAlgInfo(MODE_CBC, NO_PADDING, iv, &enc);
    AES_SetAlgInfo(MODE_CBC, NO_PADDING, iv, &dec);
    check(AES_EncKeySchedule(key, 32, &enc), "AES_EncKeySchedule() returns.");
    check(AES_DecKeySchedule(key, 32, &dec), "AES_DecKeySchedule() returns.");

    using Clock = std::chrono::steady_clock;
    // 36,000 x 1,024 x 8 bits are 294.912 megabits per direction and round; a pass of half a
    // second would print 589.82 Mbps.
    const double megabits = double(kRuns) * kBytes * 8 / 1e6;
    for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        // Each run begins with the Init that a context needs after a Final. The schedule stays
        // valid because the key does not change, so key setup is not part of the measured time.
        for (int i = 0; i < kRuns; ++i) runEncrypt(&enc, zero.data(), kBytes, cipher.data());
        const double encSeconds = std::chrono::duration<double>(Clock::now() - start).count();

        start = Clock::now();
        for (int i = 0; i < kRuns; ++i) runDecrypt(&dec, cipher.data(), kBytes, plain.data());
        const double decSeconds = std::chrono::duration<double>(Clock::now() - start).count();

        // Each run overwrites plain, so this judges the last run of the round, outside both timed
        // spans.
        const bool ok = plain == zero;
        std::printf("Enc: %10.2f Mbps   Dec: %10.2f Mbps   %s\n", megabits / encSeconds,
                    megabits / decSeconds, ok ? "OK" : "FAIL");
    }
    return 0;
}

void ChangeToCapital(char* text) {
    // Empty text leaves here too, as its first byte is the terminating zero.
    if (text == nullptr || text[0] != '-') return;
    for (char* c = text + 1; *c != '\0'; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
    }
}

void GetKeyIV(uint8_t* key, int32_t* keyLen, uint8_t* iv, int32_t* ivLen) {
    *keyLen = 16;
    *ivLen = 16;
    std::memset(key, 0, 16);
    std::memset(iv, 0, 16);
}

}  // extern "C"
