// The request cipher: CBCMain and url_CBC_Encode against OpenSSL under the request key record, the
// start-up override of the key and IV, and the failures that end the process.

#include "cipher/RequestCipher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "OpenSslReference.h"
#include "cipher/Aes.h"
#include "quillet/BuildSettings.h"

namespace {

using cipher_test::Bytes;
using cipher_test::fromHex;

// Test values only; the game's own come from the deployment settings.
constexpr const char* kTestKey = "test-key-0123456";
constexpr const char* kTestIvHex = "f0e1d2c3b4a5968778695a4b3c2d1e0f";

// The tests share the global key record and change it. Saving it before each test and putting it
// back afterwards keeps them independent of their order.
class RequestCipherTest : public testing::Test {
  protected:
    void SetUp() override { saved_ = KeyData[0]; }
    void TearDown() override { KeyData[0] = saved_; }

    // Key and IV are read from the record at each call, so the OpenSSL comparisons follow whatever
    // override is in force.
    static Bytes recordKey() { return Bytes(KeyData[0].key, KeyData[0].key + KeyData[0].keyLen); }
    static Bytes recordIv() { return Bytes(KeyData[0].iv, KeyData[0].iv + 16); }

    // The record's sample ciphertext is that of its sample plaintext under its own key and IV.
    static void expectConsistentRecord() {
        const AesTestVector& r = KeyData[0];
        EXPECT_EQ(r.mode, MODE_CBC);
        EXPECT_EQ(r.padType, PKCS_PADDING);
        EXPECT_STREQ(r.name, "CBC-PKCS_PADDING");
        EXPECT_EQ(r.keyLen, 16);
        EXPECT_EQ(r.ivLen, 16);
        // The lengths are fatal checks because the copies below read that many bytes. 28 bytes of
        // plaintext are padded to 32.
        ASSERT_EQ(r.ptLen, 28);
        ASSERT_EQ(r.ctLen, 32);
        const Bytes plain(r.plain, r.plain + r.ptLen);
        EXPECT_EQ(Bytes(r.cipher, r.cipher + r.ctLen),
                  cipher_test::openssl(false, MODE_CBC, true, recordKey(), recordIv(), plain));
        // The record after it has mode 0, the same end mark that closes the tool's own table.
        EXPECT_EQ(KeyData[1].mode, 0);
    }

    static Bytes cbcMain(int decrypt, const Bytes& in) {
        int n = -1;
        uint8_t* buf = nullptr;
        // CBCMain hands over a buffer that the caller releases with free(), so it is copied into a
        // vector first and released here.
        EXPECT_EQ(CBCMain(decrypt, in.data(), int(in.size()), &n, &buf), 0);
        Bytes out(buf, buf + n);
        std::free(buf);
        return out;
    }

    AesTestVector saved_{};
};

TEST_F(RequestCipherTest, KeyRecordStartsWithTheBuildDefaults) {
    // The default key is used as plain text, byte for byte, while the default IV is written in
    // hexadecimal.
    const std::string key = QUILLET_DEFAULT_REQUEST_KEY;
    EXPECT_EQ(Bytes(key.begin(), key.end()), recordKey());
    EXPECT_EQ(fromHex(QUILLET_DEFAULT_REQUEST_IV_HEX), recordIv());
    expectConsistentRecord();
}

TEST_F(RequestCipherTest, OverrideRefusesMalformedSettingsAndChangesNothing) {
    struct Case {
        const char* key;
        const char* iv;
    };
    // A null pointer means keep the present value, but an empty string is a setting of the wrong
    // length and is refused. The IV must be exactly 32 hexadecimal digits. The rows with 0x and a
    // leading space have the right length and would pass a parser that accepts number prefixes or
    // skips blanks.
    const Case refused[] = {
        {"fifteen-chars-x", kTestIvHex},
        {"seventeen-chars-x", kTestIvHex},
        {"", nullptr},
        {"non-ascii-\xc3\xa9-key", kTestIvHex},  // 16 bytes, but not 16 ASCII characters
        {kTestKey, "f0e1d2c3b4a5968778695a4b3c2d1e0"},
        {kTestKey, "f0e1d2c3b4a5968778695a4b3c2d1e0f0"},
        {kTestKey, "g0e1d2c3b4a5968778695a4b3c2d1e0f"},
        {kTestKey, "0xe1d2c3b4a5968778695a4b3c2d1e0f"},
        {kTestKey, " 0e1d2c3b4a5968778695a4b3c2d1e0f"},
        {nullptr, ""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.key ? c.key : "(keep)") + " / " + (c.iv ? c.iv : "(keep)"));
        const AesTestVector before = KeyData[0];
        EXPECT_FALSE(setRequestKeyIV(c.key, c.iv));
        // The whole record is compared. In the rows with a good key and a bad IV, this shows that
        // the key is not stored before the IV has been checked.
        EXPECT_EQ(std::memcmp(&before, &KeyData[0], sizeof(before)), 0);
    }
}

TEST_F(RequestCipherTest, OverrideReplacesKeyIvOrBoth) {
    const Bytes defaultKey = recordKey();
    const Bytes defaultIv = recordIv();
    const std::string testKey = kTestKey;

    // The steps build on each other: first the key alone, then the IV alone on top of the new key,
    // then both at once. After each single override the sample ciphertext must have been computed
    // again, or the record check fails.
    ASSERT_TRUE(setRequestKeyIV(kTestKey, nullptr));
    EXPECT_EQ(recordKey(), Bytes(testKey.begin(), testKey.end()));
    EXPECT_EQ(recordIv(), defaultIv);
    expectConsistentRecord();

    // Capital hexadecimal digits are accepted and give the same bytes as small ones.
    ASSERT_TRUE(setRequestKeyIV(nullptr, "F0E1D2C3B4A5968778695A4B3C2D1E0F"));
    EXPECT_EQ(recordIv(), fromHex(kTestIvHex));
    expectConsistentRecord();

    const std::string defaultKeyText(defaultKey.begin(), defaultKey.end());
    ASSERT_TRUE(setRequestKeyIV(defaultKeyText.c_str(), QUILLET_DEFAULT_REQUEST_IV_HEX));
    // Setting the defaults again must bring back the whole record, sample ciphertext included, so
    // nothing from the earlier overrides remains.
    EXPECT_EQ(std::memcmp(&saved_, &KeyData[0], sizeof(saved_)), 0);
}

TEST_F(RequestCipherTest, CbcMainMatchesOpenSslBothWays) {
    ASSERT_TRUE(setRequestKeyIV(kTestKey, kTestIvHex));
    std::mt19937 rng(42);
    for (int len : {0, 1, 15, 16, 17, 31, 32, 33, 100, 1000}) {
        SCOPED_TRACE(len);
        const Bytes plain = cipher_test::randomBytes(rng, size_t(len));
        const Bytes cipher = cbcMain(0, plain);
        // Padding always adds at least one byte, so a whole number of blocks grows by one more: 15
        // bytes give 16, but 16 give 32.
        EXPECT_EQ(cipher.size(), size_t((len / 16 + 1) * 16));
        EXPECT_EQ(cipher, cipher_test::openssl(false, MODE_CBC, true, recordKey(), recordIv(), plain));
        EXPECT_EQ(cbcMain(1, cipher), plain);
    }
}

// Undoes the percent-encoding, insisting on the form the web API reads: unreserved characters as they
// are, everything else as '%' and two lower-case hexadecimal digits.
std::string percentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Two digits must follow the '%', so one that stands too close to the end is reported.
            EXPECT_LE(i + 2, text.size() - 1) << text;
            const std::string hex = text.substr(i + 1, 2);
            EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
            out += char(std::stoi(hex, nullptr, 16));
            // Together with the loop's own step, this moves past all three characters of the
            // escape.
            i += 2;
        } else {
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~", c) != nullptr)
                << c;
            out += c;
        }
    }
    return out;
}

TEST_F(RequestCipherTest, RequestBodyIsPercentEncodedBase64OfTheCipher) {
    ASSERT_TRUE(setRequestKeyIV(kTestKey, kTestIvHex));
    const std::string filler =
        "{\"USER_ID\":\"a/b+c=d\\u0022\",\"PROC_TYPE\":\"3\"}{\"X\":\"0123456789abcdefghij\"}";
    bool sawEscape = false;
    for (size_t len : {0, 1, 15, 16, 17, 100}) {
        SCOPED_TRACE(len);
        std::string json;
        while (json.size() < len) json += filler;
        json.resize(len);

        const std::string body = url_CBC_Encode(json);
        const std::string text = percentDecode(body);
        // For 100 bytes of JSON the cipher has 7 blocks or 112 bytes, which make 38 groups and so
        // 152 base64 characters.
        const size_t cipherLen = (len / 16 + 1) * 16;
        EXPECT_EQ(text.size(), 4 * ((cipherLen + 2) / 3));
        const Bytes cipher = cipher_test::opensslUnbase64(text);
        EXPECT_EQ(cipher.size(), cipherLen);
        // OpenSSL does the decryption, so the body is shown to be readable without the code that
        // wrote it.
        EXPECT_EQ(cipher_test::openssl(true, MODE_CBC, true, recordKey(), recordIv(), cipher),
                  Bytes(json.begin(), json.end()));
        sawEscape = sawEscape || body.find('%') != std::string::npos;
        if (len == 0) {
            // An empty request is one block of padding. Its 16 bytes leave a remainder of one, so
            // the 24 characters end in two '=' signs, both of which must be escaped.
            EXPECT_EQ(text.size(), 24u);
            EXPECT_EQ(body.substr(body.size() - 6), "%3d%3d");
        }
    }
    // Without at least one escape in the bodies, the check of the escape form in percentDecode
    // would never have run.
    EXPECT_TRUE(sawEscape);
    EXPECT_EQ(url_CBC_Decode("anything"), "");
}

TEST_F(RequestCipherTest, DoesNotReadStandardInput) {
    // A silent pipe that is never closed: reading it would block the request for good.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The real standard input is kept aside and put back before the pipe is closed, so later tests
    // find it as it was.
    const int savedStdin = dup(0);
    ASSERT_EQ(dup2(fds[0], 0), 0);
    const Bytes cipher = cbcMain(0, cipher_test::toBytes("{\"A\":\"1\"}"));
    dup2(savedStdin, 0);
    close(savedStdin);
    close(fds[0]);
    close(fds[1]);
    // The JSON text has 9 bytes, which are padded to a single block.
    EXPECT_EQ(cipher.size(), 16u);
}

TEST_F(RequestCipherTest, CipherFailuresEndTheProcessWithTheirLine) {
    ASSERT_TRUE(setRequestKeyIV(kTestKey, kTestIvHex));
    // One block that decrypts to a last byte of 0x00: never valid padding.
    const Bytes badPad = cipher_test::openssl(false, MODE_CBC, false, recordKey(), recordIv(), Bytes(16, 0));
    struct Case {
        const char* name;
        int decrypt;
        Bytes in;
        // This length is written into the key record inside the child process, so the parent's
        // record keeps its 16.
        int keyLen;
        const char* line;
    };
    const Case cases[] = {
        {"ciphertext of 20 bytes", 1, Bytes(20, 1), 16,
         "^ERROR\\(CTR_CIPHER_LEN_ERROR\\) :::: AES_DecFinal\\(\\) returns\\.\n$"},
        {"bad padding", 1, badPad, 16,
         "^ERROR\\(CTR_PAD_CHECK_ERROR\\) :::: AES_DecFinal\\(\\) returns\\.\n$"},
        {"key record of 15 bytes", 0, Bytes(5, 1), 15,
         "^ERROR\\(CTR_INVALID_USERKEYLEN\\) :::: AES_EncKeySchedule\\(\\) returns\\.\n$"},
        {"key record of 33 bytes", 1, Bytes(16, 1), 33,
         "^ERROR\\(CTR_INVALID_USERKEYLEN\\) :::: AES_DecKeySchedule\\(\\) returns\\.\n$"},
    };
    // The child exits with 0 if CBCMain returns, while a failure reported by Error() exits with 1.
    // A case whose failure goes unnoticed therefore fails on the exit status as well as on the
    // missing line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                dup2(2, 1);
                KeyData[0].keyLen = c.keyLen;
                int n = 0;
                uint8_t* buf = nullptr;
                CBCMain(c.decrypt, c.in.data(), int(c.in.size()), &n, &buf);
                std::exit(0);
            },
            testing::ExitedWithCode(1), c.line);
    }
}

}  // namespace
