// base64 of the request bodies and the decoder of the web API's replies.

#include "cipher/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <climits>
#include <optional>
#include <random>
#include <string>

#include "OpenSslReference.h"
#include "cipher/Base64Utils.h"

namespace {

using namespace std::string_literals;
using cipher_test::Bytes;

// The length is passed along with the pointer, so zero bytes inside the text are encoded and do
// not end it.
std::string encodeText(const std::string& s) {
    return base64::encode2(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

TEST(Base64, EncodesAndDecodesTheStandardExamples) {
    // The rows cover each remainder of the length by three. The bytes fb ff split into the six-bit
    // values 62, 63 and 60, which reach the last two symbols, '+' and '/'. The s suffix keeps the
    // zero bytes that a plain literal would lose.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff"s, "+/8="},
        {"\0\0\0"s, "AAAA"},
    };
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(encodeText(plain), text);
        EXPECT_EQ(base64::encode(plain), text);
        EXPECT_EQ(base64::decode2(text), plain) << text;
        EXPECT_EQ(base64::decode(text), plain) << text;
    }
}

TEST(Base64, MatchesOpenSslOnRandomBytes) {
    std::mt19937 rng(7);
    // Lengths from 0 to 199 pass through each padding case many times, and the random bytes
    // include zeros and values above 127.
    for (size_t len = 0; len < 200; ++len) {
        const Bytes data = cipher_test::randomBytes(rng, len);
        const std::string text = base64::encode2(data.data(), data.size());
        EXPECT_EQ(text, cipher_test::opensslBase64(data)) << len;
        const std::string back = base64::decode2(text);
        EXPECT_EQ(Bytes(back.begin(), back.end()), data) << len;
    }
}

TEST(Base64, Decode2StopsAtTheFirstNonSymbol) {
    // Whatever was collected before the stop is still decoded. Three symbols hold 18 bits and give
    // two bytes, two symbols give one, and a single one has too few bits for a byte. A space, a
    // line break, a zero byte and '=' all stop it.
    const std::pair<std::string, std::string> cases[] = {
        {"YW J", "a"}, {"YWJj\nYWJj", "abc"}, {"YQ==YWJj", "a"}, {"YWJ", "ab"},    {"YW", "a"},
        {"Y", ""},     {"YWJjY", "abc"},      {"-YWJj", ""},     {"YW\0Jj"s, "a"}, {"YWJj=YWJj", "abc"},
    };
    for (const auto& [text, plain] : cases) EXPECT_EQ(base64::decode2(text), plain) << text;
}

// On success the buffer belongs to the caller, who releases it with delete[]. On refusal it is
// null.
struct Decoded {
    int result;
    char* buffer;
    std::string printed;
};

Decoded decodeReply(const std::string& body) {
    // The pointer starts as a non-null dummy, so it is null afterwards only if the decoder set it.
    Decoded d{0, reinterpret_cast<char*>(1), ""};
    testing::internal::CaptureStdout();
    d.result = Mbase64Decode(body.data(), body.size(), &d.buffer);
    d.printed = testing::internal::GetCapturedStdout();
    return d;
}

TEST(Base64Reply, DecoderTable) {
    struct Case {
        std::string body;
        std::optional<std::string> decoded;  // nullopt: refused with a null buffer
    };
    // Unlike decode2, this decoder skips characters that are not symbols, so line breaks, spaces
    // and zero bytes do not end the text. It drops an incomplete last group, so YWJ gives nothing.
    // The first '=' ends the data, and one symbol alone before it is refused, as six bits cannot
    // make a byte.
    const Case cases[] = {
        {"YWJj", "abc"},
        {"YWI=", "ab"},
        {"YQ==", "a"},
        {"YR==", "a"},  // bits below the last byte are ignored
        {"Y===", std::nullopt},
        {"YWJjY=", std::nullopt},
        {"YWJj\r\nYWJj", "abcabc"},
        {"YW\r\nJj", "abc"},
        {"YWJ", ""},
        {"YWJjYQ", "abc"},
        {"YQ==YWJj", "a"},
        {"YQ=Y", "a"},
        {"YW\0Jj"s, "abc"},
        {" Y W J j ", "abc"},
        {"", ""},
        {"=", ""},
        {"====", ""},
        {"\xff\x80YWJj"s, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.body));
        const Decoded d = decodeReply(c.body);
        if (!c.decoded) {
            // An empty reply also gives 0, so only the null buffer tells a refusal from a reply
            // without data.
            EXPECT_EQ(d.result, 0);
            EXPECT_EQ(d.buffer, nullptr);
            EXPECT_EQ(d.printed, "Base64Utils: error decoding");
            continue;
        }
        ASSERT_NE(d.buffer, nullptr);
        EXPECT_EQ(d.printed, "");
        EXPECT_EQ(d.result, int(c.decoded->size()));
        EXPECT_EQ(std::string(d.buffer, size_t(d.result)), *c.decoded);
        // The terminator lies one past the reported size, so the buffer holds at least result + 1
        // bytes.
        EXPECT_EQ(d.buffer[d.result], '\0');  // the reply handlers read the buffer as text
        delete[] d.buffer;
    }
}

TEST(Base64Reply, DecodesLongRepliesWithLineBreaks) {
    std::mt19937 rng(11);
    // One full line of 64 characters holds 48 bytes, so 47, 48 and 49 lie on both sides of the
    // first line break.
    for (size_t len : {1, 47, 48, 49, 1000, 5000}) {
        const Bytes data = cipher_test::randomBytes(rng, len);
        // OpenSSL's streaming encoder breaks its lines every 64 characters.
        EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
        // Base64 needs four characters for three bytes, plus line breaks and a terminator. Twice
        // the length plus 100 covers this, even for a single byte.
        std::string text(len * 2 + 100, '\0');
        int n = 0;
        int f = 0;
        EVP_EncodeInit(ctx);
        EVP_EncodeUpdate(ctx, reinterpret_cast<unsigned char*>(text.data()), &n, data.data(), int(len));
        EVP_EncodeFinal(ctx, reinterpret_cast<unsigned char*>(text.data()) + n, &f);
        EVP_ENCODE_CTX_free(ctx);
        text.resize(size_t(n + f));
        // The final call ends the last line with a break, so even the one-byte message has one.
        // Without any, the test would not cover line breaks.
        ASSERT_NE(text.find('\n'), std::string::npos);

        const Decoded d = decodeReply(text);
        ASSERT_NE(d.buffer, nullptr) << len;
        EXPECT_EQ(Bytes(d.buffer, d.buffer + d.result), data) << len;
        delete[] d.buffer;
    }
}

TEST(Base64Reply, RefusesABodyItCannotSize) {
    // The decoded size of these lengths does not fit the int result. The data is never read, so a
    // short buffer stands in for the huge body.
    const char body[] = "YWJj";
    // The first length is 2863311536, which would decode to 2147483652 bytes, 5 more than INT_MAX.
    // The larger ones also cover size arithmetic near the top of size_t, where adding to the
    // length would wrap round to a small number.
    for (size_t len : {size_t(INT_MAX) / 3 * 4 + 8, SIZE_MAX / 2, SIZE_MAX}) {
        char* out = reinterpret_cast<char*>(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Mbase64Decode(body, len, &out), 0) << len;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Base64Utils: error decoding");
        EXPECT_EQ(out, nullptr);
    }
}

}  // namespace
