// The AES library against published known answers and OpenSSL, its streaming rules and its result codes.

#include "cipher/Aes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "OpenSslReference.h"
#include "cipher/AesTestTool.h"

namespace {

using cipher_test::Bytes;
using cipher_test::fromHex;
using cipher_test::randomBytes;

// Only these two modes feed whole blocks through the cipher. They alone take padding, refuse a
// partial last block and need the inverse key schedule to decrypt, so the helpers below branch on
// this one test.
bool isBlockMode(int32_t mode) {
    return mode == MODE_ECB || mode == MODE_CBC;
}

struct Outcome {
    int32_t code = 0;             // first failing result, or 0
    Bytes out;                    // everything written up to the failure
    std::vector<int32_t> counts;  // output count of each Update, then of the Final
};

// One message through a fresh context: Updates with the given piece sizes (whatever is left over goes
// in a last Update), then the Final. ECB and CBC decryption take the decryption schedule.
Outcome stream(bool decrypt, int32_t mode, int32_t padType, const Bytes& key, const uint8_t* iv,
               const Bytes& in, std::vector<size_t> pieces = {}) {
    // A failure at any stage leaves the output and counts gathered so far in r, which lets the
    // tests check what was handed out before the error.
    Outcome r;
    AesAlgInfo ctx{};
    AES_SetAlgInfo(mode, padType, iv, &ctx);
    // OFB and CFB run the block cipher forwards in both directions and XOR its output with the
    // data, so their decryption takes the encryption schedule too.
    const bool inverse = decrypt && isBlockMode(mode);
    r.code = inverse ? AES_DecKeySchedule(key.data(), int32_t(key.size()), &ctx)
                     : AES_EncKeySchedule(key.data(), int32_t(key.size()), &ctx);
    // A refused key length returns here with no output and no counts, since without a schedule
    // there is nothing to run.
    if (r.code != 0) return r;
    decrypt ? AES_DecInit(&ctx) : AES_EncInit(&ctx);

    // The piece sizes must not add up to more than the message, because the loop below reads
    // exactly what they say. For 48 bytes and pieces {16, 5} the sum is 21 and a last piece of 27
    // is added. An empty message without pieces still gets one Update of 0 bytes.
    const size_t used = std::accumulate(pieces.begin(), pieces.end(), size_t(0));
    if (used < in.size() || pieces.empty()) pieces.push_back(in.size() - used);

    // Padding adds at most 16 bytes, so 32 spare bytes are enough. The 0xcc fill makes a byte that
    // was counted but not written differ from a plausible zero.
    Bytes out(in.size() + 32, 0xcc);
    size_t at = 0;
    size_t pos = 0;
    for (size_t piece : pieces) {
        // The count starts at -1, so an Update that succeeds without setting it shows up as -1 in
        // counts instead of passing for an empty write.
        int32_t n = -1;
        r.code = decrypt ? AES_DecUpdate(&ctx, in.data() + at, int32_t(piece), out.data() + pos, &n)
                         : AES_EncUpdate(&ctx, in.data() + at, int32_t(piece), out.data() + pos, &n);
        if (r.code != 0) break;
        r.counts.push_back(n);
        // Input and output positions move separately because the context holds bytes back. The
        // first 16 bytes of a CBC decryption, for example, move the input by 16 and the output by
        // 0.
        at += piece;
        pos += size_t(n);
    }
    if (r.code == 0) {
        int32_t n = -1;
        r.code =
            decrypt ? AES_DecFinal(&ctx, out.data() + pos, &n) : AES_EncFinal(&ctx, out.data() + pos, &n);
        // A failing Final may still report a count. Bad padding gives 16 together with its error
        // code, while an unpadded message that ends mid-block leaves n at -1 and adds no entry.
        // Only a successful Final moves pos, so the output never includes bytes from a refused
        // one.
        if (n >= 0) r.counts.push_back(n);
        if (r.code == 0) pos += size_t(n);
    }
    out.resize(pos);
    r.out = out;
    return r;
}

Bytes encrypt(int32_t mode, int32_t padType, const Bytes& key, const Bytes& iv, const Bytes& in,
              std::vector<size_t> pieces = {}) {
    // An empty iv is passed on as a null pointer, which is how the tests reach the default IV. The
    // check on the code is not fatal, so a failed run still returns its partial output and the
    // caller's comparison reports it as well.
    Outcome r = stream(false, mode, padType, key, iv.empty() ? nullptr : iv.data(), in, std::move(pieces));
    EXPECT_EQ(r.code, 0);
    return r.out;
}

Bytes decrypt(int32_t mode, int32_t padType, const Bytes& key, const Bytes& iv, const Bytes& in,
              std::vector<size_t> pieces = {}) {
    Outcome r = stream(true, mode, padType, key, iv.empty() ? nullptr : iv.data(), in, std::move(pieces));
    EXPECT_EQ(r.code, 0);
    return r.out;
}

// The name only labels failure messages, so an unknown mode gets a question mark and does not stop
// the test.
const char* modeName(int32_t mode) {
    switch (mode) {
        case MODE_ECB:
            return "ECB";
        case MODE_CBC:
            return "CBC";
        case MODE_OFB:
            return "OFB";
        case MODE_CFB:
            return "CFB";
        default:
            return "?";
    }
}

// ---------------------------------------------------------------------------------------------------
// Known answers.

TEST(AesKnownAnswer, Fips197AppendixCAllKeySizesBothDirections) {
    // All three rows share one plaintext block; only the key length and the resulting cipher block
    // differ.
    struct Case {
        const char* key;
        const char* cipher;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Bytes key = fromHex(c.key);
        // Each direction has its own context because both schedule calls fill the same keys member
        // with different round keys.
        AesAlgInfo enc{};
        AesAlgInfo dec{};
        ASSERT_EQ(AES_EncKeySchedule(key.data(), int32_t(key.size()), &enc), 0);
        ASSERT_EQ(AES_DecKeySchedule(key.data(), int32_t(key.size()), &dec), 0);
        // nk is the key length in 32-bit words, so 16, 24 and 32 bytes give 4, 6 and 8.
        EXPECT_EQ(enc.keys.nk, int32_t(key.size() / 4));

        // Both block calls work in place. Decryption starts from the block that encryption just
        // produced, so a wrong cipher block normally fails the second comparison too.
        Bytes block = plain;
        AES_Encrypt(&enc.keys, block.data());
        EXPECT_EQ(block, fromHex(c.cipher));
        AES_Decrypt(&dec.keys, block.data());
        EXPECT_EQ(block, plain);
    }
}

TEST(AesKnownAnswer, BlockModeExamplesAllKeySizesBothDirections) {
    const Bytes plain = fromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const char* const keys[] = {"2b7e151628aed2a6abf7158809cf4f3c",
                                "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
                                "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"};
    struct Case {
        int32_t mode;
        // This is an index into keys above: 0, 1 and 2 select the 16-, 24- and 32-byte key.
        int key;
        const char* cipher;
    };
    // For one key, the OFB and CFB rows start with the same 16 bytes, because both modes XOR the
    // first block with the encrypted IV. They part from the second block on, where OFB encrypts
    // the previous cipher output and CFB the previous ciphertext.
    const Case cases[] = {
        {MODE_ECB, 0,
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
        {MODE_ECB, 1,
         "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
         "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
        {MODE_ECB, 2,
         "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
         "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
        {MODE_CBC, 0,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {MODE_CBC, 1,
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {MODE_CBC, 2,
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
        {MODE_OFB, 0,
         "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
         "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
        {MODE_OFB, 1,
         "cdc80d6fddf18cab34c25909c99a4174fcc28b8d4c63837c09e81700c1100401"
         "8d9a9aeac0f6596f559c6d4daf59a5f26d9f200857ca6c3e9cac524bd9acc92a"},
        {MODE_OFB, 2,
         "dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d"
         "71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484"},
        {MODE_CFB, 0,
         "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
         "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
        {MODE_CFB, 1,
         "cdc80d6fddf18cab34c25909c99a417467ce7f7f81173621961a2b70171d3d7a"
         "2e1e8a1dd59b88b1c8e60fed1efac4c9c05f9f9ca9834fa042ae8fba584b09ff"},
        {MODE_CFB, 2,
         "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
         "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(modeName(c.mode)) + " key " + std::to_string(c.key));
        const Bytes key = fromHex(keys[c.key]);
        // ECB uses no IV, so its rows pass an empty one, which reaches the library as a null
        // pointer.
        const Bytes useIv = c.mode == MODE_ECB ? Bytes() : iv;
        // The plaintext is exactly four blocks, so no padding is needed. Each direction is
        // compared with the published text, not with the other direction's result, so two errors
        // that cancel out would still be seen.
        EXPECT_EQ(encrypt(c.mode, NO_PADDING, key, useIv, plain), fromHex(c.cipher));
        EXPECT_EQ(decrypt(c.mode, NO_PADDING, key, useIv, fromHex(c.cipher)), plain);
    }
}

TEST(AesKnownAnswer, ToolVectorsAndValidityRun) {
    int n = 0;
    // The table has no stored length; a record with mode 0 ends it. The index n is kept after the
    // loop so that the number of records can be checked.
    for (; TestData[n].mode != 0; ++n) {
        const AesTestVector& v = TestData[n];
        SCOPED_TRACE(v.name);
        const Bytes key(v.key, v.key + v.keyLen);
        const Bytes iv(v.iv, v.iv + v.ivLen);
        const Bytes plain(v.plain, v.plain + v.ptLen);
        const Bytes cipher(v.cipher, v.cipher + v.ctLen);
        EXPECT_EQ(encrypt(v.mode, v.padType, key, iv, plain), cipher);
        // The stored ciphertext is also compared with OpenSSL's, which tells a wrong table entry
        // apart from a wrong library.
        EXPECT_EQ(cipher_test::openssl(false, v.mode, v.padType == PKCS_PADDING, key, iv, plain), cipher);
    }
    // Without this count, a table that ended early would skip its vectors and the test would still
    // pass.
    EXPECT_EQ(n, 7);

    // ValidityTest reports by printing, so its output is captured and searched. Besides the 0 it
    // returns, there must be one OK line for each of the seven vectors.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ValidityTest(), 0);
    const std::string report = testing::internal::GetCapturedStdout();
    size_t ok = 0;
    // Each search starts one character after the last match, so the same line is not counted twice
    // and the loop ends when nothing more is found.
    for (size_t at = report.find("   DT = (OK)\n"); at != std::string::npos;
         at = report.find("   DT = (OK)\n", at + 1))
        ++ok;
    EXPECT_EQ(ok, 7u) << report;
    EXPECT_NE(report.find("\n==== test 6 : CFB\n"), std::string::npos) << report;
}

// ---------------------------------------------------------------------------------------------------
// Random messages against OpenSSL, and any split of a message against one call.

struct RandomMessage {
    int32_t mode;
    int32_t padType;
    Bytes key;
    Bytes iv;  // empty: AES_SetAlgInfo gets a null IV, which means sixteen zeros
    Bytes plain;
};

RandomMessage randomMessage(std::mt19937& rng, int32_t mode, int32_t padType) {
    // The key, IV, length and data are drawn from rng in this order. Changing the order or number
    // of draws changes every later message of a seeded run.
    RandomMessage m{mode, padType, {}, {}, {}};
    // The draw of 0, 1 or 2 gives a key of 16, 24 or 32 bytes.
    m.key = randomBytes(rng, size_t(16 + 8 * std::uniform_int_distribution<int>(0, 2)(rng)));
    // About one message in four that could have an IV goes without, so that the null IV is covered
    // as well.
    if (mode != MODE_ECB && std::uniform_int_distribution<int>(0, 3)(rng) != 0) m.iv = randomBytes(rng, 16);
    size_t len = size_t(std::uniform_int_distribution<int>(0, 100)(rng));
    // Unpadded block modes refuse a message that is not whole blocks, so the length is rounded
    // down: 100 becomes 96, and anything below 16 becomes 0.
    if (isBlockMode(mode) && padType == NO_PADDING) len -= len % 16;
    m.plain = randomBytes(rng, len);
    return m;
}

const int32_t kModes[] = {MODE_ECB, MODE_CBC, MODE_OFB, MODE_CFB};

TEST(AesReference, RandomMessagesMatchOpenSsl) {
    // The fixed seed gives the same messages on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 rng(20170301);
    for (int32_t mode : kModes) {
        for (int32_t padType : {NO_PADDING, PKCS_PADDING}) {
            for (int i = 0; i < 40; ++i) {
                const RandomMessage m = randomMessage(rng, mode, padType);
                SCOPED_TRACE(std::string(modeName(mode)) + " pad " + std::to_string(padType) + " key " +
                             std::to_string(m.key.size()) + " len " + std::to_string(m.plain.size()));
                // OpenSSL is given the sixteen zeros explicitly while the library gets the null
                // IV, so a match also proves the default.
                const Bytes iv = m.iv.empty() && mode != MODE_ECB ? Bytes(16, 0) : m.iv;
                // OFB and CFB ignore the padding type. The expected text is therefore unpadded for
                // them even in the PKCS_PADDING rounds, and any padding added by the library would
                // show as extra bytes.
                const bool pkcs = isBlockMode(mode) && padType == PKCS_PADDING;
                const Bytes expected = cipher_test::openssl(false, mode, pkcs, m.key, iv, m.plain);
                EXPECT_EQ(encrypt(mode, padType, m.key, m.iv, m.plain), expected);
                // Decryption starts from OpenSSL's ciphertext, so it is checked on its own even
                // when encryption is wrong.
                EXPECT_EQ(decrypt(mode, padType, m.key, m.iv, expected), m.plain);
            }
        }
    }
}

TEST(AesStreaming, AnySplitEqualsOneCall) {
    std::mt19937 rng(9102);
    for (int32_t mode : kModes) {
        for (int32_t padType : {NO_PADDING, PKCS_PADDING}) {
            for (int i = 0; i < 60; ++i) {
                const RandomMessage m = randomMessage(rng, mode, padType);
                // The message encrypted in one Update serves as the expected ciphertext here and
                // as the input of the decryption round. Whether it is right is settled by the
                // comparison with OpenSSL above.
                const Bytes whole = encrypt(mode, padType, m.key, m.iv, m.plain);
                for (bool dec : {false, true}) {
                    const Bytes& in = dec ? whole : m.plain;
                    // Random cut points, empty pieces included.
                    std::vector<size_t> pieces;
                    // A draw of 0 adds an empty piece and leaves the remainder alone, so empty
                    // Updates may come first or in the middle, but not last. An empty message gets
                    // no pieces here, and stream() then makes its single empty Update.
                    for (size_t left = in.size(); left > 0;) {
                        const size_t piece =
                            std::min(left, size_t(std::uniform_int_distribution<int>(0, 40)(rng)));
                        pieces.push_back(piece);
                        left -= piece;
                    }
                    SCOPED_TRACE(std::string(modeName(mode)) + (dec ? " decrypt" : " encrypt") + " pad " +
                                 std::to_string(padType) + " len " + std::to_string(in.size()) + " in " +
                                 std::to_string(pieces.size()) + " pieces");
                    if (dec) {
                        EXPECT_EQ(decrypt(mode, padType, m.key, m.iv, in, pieces), m.plain);
                    } else {
                        EXPECT_EQ(encrypt(mode, padType, m.key, m.iv, in, pieces), whole);
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// How much each call writes, and the result codes.

TEST(AesStreaming, OutputCountsAndResultCodes) {
    struct Case {
        const char* name;
        // The direction also selects the key schedule in stream(), except for OFB and CFB.
        bool decrypt;
        int32_t mode;
        int32_t padType;
        std::vector<size_t> updates;
        std::vector<int32_t> counts;  // each Update's, then the Final's (when it succeeds or says so)
        int32_t code;                 // of the Final
    };
    // Encryption writes a block as soon as it is full: 28 bytes give 16, and the Final pads the
    // other 12 to a second block. Decryption holds back the last full block until more data or the
    // Final arrives, whatever the padding type. With 16 + 5 + 27 bytes, the first call writes
    // nothing, the second has 21 and writes 16, the third has 5 + 27 = 32 and writes 16, and the
    // Final writes the last 16.
    const Case cases[] = {
        {"padding 0 bytes gives one block", false, MODE_CBC, PKCS_PADDING, {0}, {0, 16}, 0},
        {"padding 16 bytes gives two blocks", false, MODE_CBC, PKCS_PADDING, {16}, {16, 16}, 0},
        {"padding 28 bytes gives 32", false, MODE_ECB, PKCS_PADDING, {28}, {16, 16}, 0},
        {"15 bytes wait, one more writes a block", false, MODE_CBC, PKCS_PADDING, {15, 1}, {0, 16, 16}, 0},
        {"decryption keeps a whole last block", true, MODE_CBC, NO_PADDING, {16}, {0, 16}, 0},
        {"decryption of 32 writes 16 first", true, MODE_ECB, NO_PADDING, {32}, {16, 16}, 0},
        {"decryption in 16 + 5 + rest", true, MODE_CBC, NO_PADDING, {16, 5, 27}, {0, 16, 16, 16}, 0},
        {"unpadded ECB ends mid-block", false, MODE_ECB, NO_PADDING, {20}, {16}, CTR_DATA_LEN_ERROR},
        {"unpadded CBC ends mid-block", false, MODE_CBC, NO_PADDING, {20}, {16}, CTR_DATA_LEN_ERROR},
        {"ECB ciphertext of 20", true, MODE_ECB, PKCS_PADDING, {20}, {16, 16}, CTR_CIPHER_LEN_ERROR},
        {"CBC ciphertext of 20", true, MODE_CBC, PKCS_PADDING, {20}, {16, 16}, CTR_CIPHER_LEN_ERROR},
        {"empty ciphertext", true, MODE_CBC, PKCS_PADDING, {0}, {0, 0}, 0},
        {"OFB 28 in, 28 out", false, MODE_OFB, 0, {28}, {16, 12}, 0},
        {"OFB 28 back", true, MODE_OFB, 99, {28}, {16, 12}, 0},
        {"CFB 28 in, 28 out", false, MODE_CFB, 0, {28}, {16, 12}, 0},
        {"CFB 28 back", true, MODE_CFB, PKCS_PADDING, {28}, {16, 12}, 0},
        {"unknown padding on encryption", false, MODE_CBC, 7, {20}, {16}, CTR_FATAL_ERROR},
        {"unknown padding on decryption", true, MODE_ECB, 7, {32}, {16, 16}, CTR_FATAL_ERROR},
    };
    // The contents are random because counts depend on lengths alone. Random bytes would seldom
    // decrypt to valid padding, though, so a block-mode decryption row that expects success must
    // use NO_PADDING or an empty message.
    std::mt19937 rng(1);
    const Bytes key = randomBytes(rng, 16);
    const Bytes iv = randomBytes(rng, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t total = std::accumulate(c.updates.begin(), c.updates.end(), size_t(0));
        const Outcome r =
            stream(c.decrypt, c.mode, c.padType, key, iv.data(), randomBytes(rng, total), c.updates);
        // An unknown padding type is accepted by the Updates and refused only by the Final, so
        // those rows still have the Update's count.
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.counts, c.counts);
    }
}

TEST(AesStreaming, DecryptedPaddingIsChecked) {
    struct Case {
        const char* tail;  // the last bytes of the last plaintext block, before the padding is looked at
        int32_t code;
        int32_t kept;  // bytes of the last block handed out
    };
    // The last byte gives the padding length and must be 1 to 16, which rules out 00, 11 and ff.
    // That many bytes must then hold the same value: 020303 fails because 03 asks for three, and
    // the row starting with 0f fails on its first byte. A full block of 10 is valid and leaves
    // nothing of the last block.
    const Case cases[] = {
        {"00", CTR_PAD_CHECK_ERROR, 16},
        {"11", CTR_PAD_CHECK_ERROR, 16},
        {"ff", CTR_PAD_CHECK_ERROR, 16},
        {"020303", CTR_PAD_CHECK_ERROR, 16},
        {"0f101010101010101010101010101010", CTR_PAD_CHECK_ERROR, 16},
        {"01", 0, 15},
        {"030303", 0, 13},
        {"10101010101010101010101010101010", 0, 0},
    };
    std::mt19937 rng(2);
    const Bytes key = randomBytes(rng, 24);
    const Bytes iv = randomBytes(rng, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        const Bytes tail = fromHex(c.tail);
        // The message is two blocks long, and the tail overwrites its end. The first block holds
        // only data, so a padding error can come only from the second.
        Bytes plain = randomBytes(rng, 32);
        std::copy(tail.begin(), tail.end(), plain.end() - ptrdiff_t(tail.size()));
        // Encrypting without padding keeps the chosen tail as the very last bytes, so the padded
        // decryption below reads it as the padding.
        const Bytes cipher = encrypt(MODE_CBC, NO_PADDING, key, iv, plain);

        const Outcome r = stream(true, MODE_CBC, PKCS_PADDING, key, iv.data(), cipher);
        EXPECT_EQ(r.code, c.code);
        // The last count is the Final's. It stays 16 when the padding is refused, since no length
        // could be taken from it.
        EXPECT_EQ(r.counts.back(), c.kept);
        if (c.code == 0) {
            // For 030303, 13 bytes of the last block are kept, so 3 are cut from the 32 and 29
            // must come back.
            EXPECT_EQ(r.out, Bytes(plain.begin(), plain.end() - (16 - c.kept)));
        }
    }
}

TEST(AesStreaming, InPlaceUpdateFailsOnlyOnceABlockIsDue) {
    struct Case {
        bool decrypt;
        int32_t first;   // bytes of a first in-place Update (still buffered)
        int32_t second;  // bytes of a second one
        int32_t code;    // of the second
    };
    // Input and output may be the same buffer while nothing is written. Encryption is due to write
    // at the 16th byte, so 15 + 1 fails and 15 + 0 does not. Decryption holds a full block back
    // and is due only at the 17th, so 10 + 6 passes and 16 + 1 fails.
    const Case cases[] = {
        {false, 15, 0, 0}, {false, 15, 1, CTR_FATAL_ERROR}, {false, 0, 16, CTR_FATAL_ERROR},
        {true, 16, 0, 0},  {true, 16, 1, CTR_FATAL_ERROR},  {true, 10, 6, 0},
    };
    std::mt19937 rng(3);
    const Bytes key = randomBytes(rng, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.decrypt) + " " + std::to_string(c.first) + "+" +
                     std::to_string(c.second));
        AesAlgInfo ctx{};
        AES_SetAlgInfo(MODE_CBC, PKCS_PADDING, nullptr, &ctx);
        // The decryption rows use the encryption schedule as well. That is enough here because
        // only counts and result codes are checked, not the decrypted bytes.
        ASSERT_EQ(AES_EncKeySchedule(key.data(), 32, &ctx), 0);
        AES_EncInit(&ctx);
        Bytes data = randomBytes(rng, 32);
        // Both Updates have the same signature, so one pointer serves both directions.
        auto update = c.decrypt ? AES_DecUpdate : AES_EncUpdate;
        int32_t n = -1;
        ASSERT_EQ(update(&ctx, data.data(), c.first, data.data(), &n), 0);
        EXPECT_EQ(n, 0);
        // The second call is in place as well, with input and output both just behind the first
        // piece.
        EXPECT_EQ(update(&ctx, data.data() + c.first, c.second, data.data() + c.first, &n), c.code);
    }
}

TEST(AesResultCodes, KeyLengthsModesAndPadding) {
    // The array is longer than the largest length tried, 33, so reading a whole key of any tried
    // length stays inside it.
    const uint8_t key[40] = {};
    for (int32_t len : {0, 15, 16, 17, 23, 24, 31, 32, 33}) {
        const int32_t want = (len == 16 || len == 24 || len == 32) ? 0 : CTR_INVALID_USERKEYLEN;
        AesAlgInfo ctx{};
        EXPECT_EQ(AES_EncKeySchedule(key, len, &ctx), want) << len;
        EXPECT_EQ(AES_DecKeySchedule(key, len, &ctx), want) << len;
    }

    // AES_SetAlgInfo is given the unknown mode without complaint. The key schedule is a valid one,
    // so the mode is the only reason left for the calls below to fail.
    for (int32_t mode : {0, 5, -1}) {
        AesAlgInfo ctx{};
        AES_SetAlgInfo(mode, PKCS_PADDING, nullptr, &ctx);
        AES_EncKeySchedule(key, 16, &ctx);
        AES_EncInit(&ctx);
        uint8_t in[16] = {};
        uint8_t out[32] = {};
        int32_t n = 0;
        // One byte is enough: the mode is refused at once, not only when a block is due.
        EXPECT_EQ(AES_EncUpdate(&ctx, in, 1, out, &n), CTR_FATAL_ERROR) << mode;
        EXPECT_EQ(AES_DecUpdate(&ctx, in, 1, out, &n), CTR_FATAL_ERROR) << mode;
        EXPECT_EQ(AES_EncFinal(&ctx, out, &n), CTR_FATAL_ERROR) << mode;
        EXPECT_EQ(AES_DecFinal(&ctx, out, &n), CTR_FATAL_ERROR) << mode;
    }

    // The block ends in three bytes of 2, but the last one asks for two bytes of padding, so the
    // answer is 2 and the third counts as data. AES_PadCheck returns either a padding length or a
    // result code. The two cannot be confused, as a length is at most 16 and the codes start at
    // 0x1001.
    const uint8_t block[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 2, 2, 2};
    EXPECT_EQ(AES_PadCheck(block, NO_PADDING), 0);
    EXPECT_EQ(AES_PadCheck(block, PKCS_PADDING), 2);
    EXPECT_EQ(AES_PadCheck(block, 0), CTR_FATAL_ERROR);
    EXPECT_EQ(AES_PadCheck(block, 3), CTR_FATAL_ERROR);

    // The table that Error() reads, ended by code 0 with an empty name.
    const std::pair<int32_t, const char*> names[] = {
        {0x1001, "CTR_FATAL_ERROR"},      {0x1002, "CTR_INVALID_USERKEYLEN"},
        {0x1003, "CTR_PAD_CHECK_ERROR"},  {0x1004, "CTR_DATA_LEN_ERROR"},
        {0x1005, "CTR_CIPHER_LEN_ERROR"}, {0x2001, "CTR_USAGE_ERROR"},
        {0x2002, "CTR_KEYFILE_ERROR"},    {0, ""},
    };
    // Comparing position by position fixes the numbers, the names and the order, including the
    // closing entry.
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(ErrorMessage[i].code, names[i].first);
        EXPECT_STREQ(ErrorMessage[i].name, names[i].second);
    }
}

TEST(AesResultCodes, ErrorPrintsTheCodeNameAndEndsTheProcess) {
    struct Case {
        int32_t code;
        const char* message;
        const char* line;  // as a regular expression
    };
    // A code that is not in the table is printed with the empty name of the closing entry, so
    // 0x7777 gives ERROR() and still ends the process with status 1.
    const Case cases[] = {
        {CTR_PAD_CHECK_ERROR, "AES_DecFinal() returns.",
         "^ERROR\\(CTR_PAD_CHECK_ERROR\\) :::: AES_DecFinal\\(\\) returns\\.\n$"},
        {CTR_INVALID_USERKEYLEN, "AES_EncKeySchedule() returns.",
         "^ERROR\\(CTR_INVALID_USERKEYLEN\\) :::: AES_EncKeySchedule\\(\\) returns\\.\n$"},
        {0x7777, "AES_EncInit() returns.", "^ERROR\\(\\) :::: AES_EncInit\\(\\) returns\\.\n$"},
    };
    // Error() does not return, so each case runs in a child process, and the test reads the
    // child's exit status and output.
    for (const Case& c : cases) {
        // Standard output goes to the child's standard error, where the death test reads it.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                Error(c.code, c.message);
            },
            testing::ExitedWithCode(1), c.line);
    }
}

TEST(AesTool, ChangeToCapitalOnlyTouchesOptions) {
    // The text is changed in place, so these must be arrays and not pointers to literals. The
    // leading '-' makes the difference: with it the letters become capitals, without it the text
    // stays as it is.
    char option[] = "-cbc-pkcs7";
    char plain[] = "cbc";
    ChangeToCapital(option);
    ChangeToCapital(plain);
    EXPECT_STREQ(option, "-CBC-PKCS7");
    EXPECT_STREQ(plain, "cbc");
}

}  // namespace
