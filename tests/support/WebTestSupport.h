// Support shared by the web API tests: the real game scene on a fresh headless engine with a
// recording host, test values for the request key and IV, and an independent path (OpenSSL) to
// read request bodies and to write replies.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "bridge/JniBridge.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/SpriteFrame.h"
#include "engine/testing/Testing.h"
#include "scene/AppDelegate.h"
#include "scene/GameScene.h"
#include "scene/GameSettings.h"

namespace webtest {

// Test values of the deployment settings; the build's own never appear in a test.
inline const char* const kKey = "T3stKey-0123456!";
inline const char* const kIvHex = "00112233445566778899aabbccddeeff";
inline const char* const kWebApi = "http://web.test:8480";
inline const char* const kNetworkMessage =
    "Network connection is being delayed. Please try again in a few minutes.";

inline std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string base64(const std::string& plain) {
    std::string out(4 * ((plain.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(plain.data()), (int)plain.size());
    out.resize(n);
    return out;
}

// The JSON text inside a request body "jsonbody=<percent(base64(AES-128-CBC(json)))>", read
// with OpenSSL and the test key. Empty when the body is not of that form.
inline std::string decryptBody(const std::string& body, const std::string& key = kKey,
                               const std::string& ivHex = kIvHex) {
    const std::string prefix = "jsonbody=";
    if (body.rfind(prefix, 0) != 0) return "";
    std::string b64;
    for (size_t i = prefix.size(); i < body.size(); ++i) {
        if (body[i] == '%' && i + 2 < body.size()) {
            b64.push_back((char)std::stoi(body.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            b64.push_back(body[i]);
        }
    }
    std::vector<unsigned char> cipher(b64.size());
    int n =
        EVP_DecodeBlock(cipher.data(), reinterpret_cast<const unsigned char*>(b64.data()), (int)b64.size());
    if (n < 0) return "";
    if (b64.size() >= 1 && b64.back() == '=') --n;
    if (b64.size() >= 2 && b64[b64.size() - 2] == '=') --n;
    cipher.resize(n);
    std::vector<unsigned char> iv = fromHex(ivHex);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<unsigned char> plain(cipher.size() + 16);
    int len1 = 0, len2 = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), iv.data()) == 1 &&
              EVP_DecryptUpdate(ctx, plain.data(), &len1, cipher.data(), (int)cipher.size()) == 1 &&
              EVP_DecryptFinal_ex(ctx, plain.data() + len1, &len2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return "";
    return std::string(plain.begin(), plain.begin() + len1 + len2);
}

template <class T>
void put(std::vector<char>& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// "game4.dat" as a new profile writes it, for this token, language, knife and energy time.
inline std::vector<char> profileFile(const std::string& token, int32_t language, int32_t knife,
                                     int64_t lastEnergyTime) {
    std::vector<char> bytes(336, 0);
    std::memcpy(bytes.data() + 1, token.data(), token.size());
    put<int32_t>(bytes, 264, 1);
    put<int32_t>(bytes, 268, 1);
    put<int32_t>(bytes, 272, 1);
    put<int32_t>(bytes, 276, language);
    put<int32_t>(bytes, 280, knife);
    put<int64_t>(bytes, 328, lastEnergyTime);
    return bytes;
}

// "game3.dat".
inline std::vector<char> dailyFile(int32_t day, int32_t lastCheck, int32_t offset) {
    std::vector<char> bytes(12, 0);
    put(bytes, 0, day);
    put(bytes, 4, lastCheck);
    put(bytes, 8, offset);
    return bytes;
}

inline std::vector<char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), (std::streamsize)size);
}

using TestHost = RecordingHost;

// A transaction as its request carried it: PROC_TYPE, PROC_VALUE, PROC_VALUE2, PROC_STATE.
struct Sent {
    int type = 0, value = 0, value2 = 0, state = 0;
    bool operator==(const Sent&) const = default;
};
inline void PrintTo(const Sent& s, std::ostream* os) {
    *os << "(" << s.type << ", " << s.value << ", " << s.value2 << ", " << s.state << ")";
}

// The real game, built as the host builds it, on the test seams, with the test key and address;
// the host answers the start-up questions.
class WebTest : public GameFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(GameSettings::get().setRequestKey(kKey, nullptr));
        ASSERT_TRUE(GameSettings::get().setRequestIv(kIvHex, nullptr));
        ASSERT_TRUE(GameSettings::get().setWebApi(kWebApi, nullptr));
        host.answer = true;
        GameFixture::SetUp();
    }

    // Runs the start-up chain until the registration request is out; its index.
    size_t startRegistration() {
        size_t before = env.http.count();
        EXPECT_TRUE(env.stepUntil([&] { return env.http.count() > before; }, 1.0));
        return env.http.count() - 1;
    }
    // Answers request i with this XML, base64-encoded as the web API sends it, and runs the frame
    // that delivers it.
    void reply(size_t i, const std::string& xml) {
        env.http.respond(i, 200, base64(xml));
        env.step();
    }
    std::string json(size_t i) const { return decryptBody(env.http.body(i)); }

    // The transactions sent from request index `from` on, read from their bodies, in order.
    std::vector<Sent> transactions(size_t from = 0) const {
        std::vector<Sent> out;
        for (size_t i = from; i < env.http.count(); ++i) {
            if (env.http.request(i).url.find("/tz/view/api/proc.php") == std::string::npos) continue;
            nlohmann::json body = nlohmann::json::parse(json(i), nullptr, false);
            if (!body.is_object()) {
                ADD_FAILURE() << "not a JSON body: " << json(i);
                continue;
            }
            auto field = [&](const char* name) { return std::stoi(body[name].get<std::string>()); };
            out.push_back(
                {field("PROC_TYPE"), field("PROC_VALUE"), field("PROC_VALUE2"), field("PROC_STATE")});
        }
        return out;
    }
};

// A registration reply; fields are replaced or added by name (first match) before it is sent.
struct DeviceReply {
    std::vector<std::pair<std::string, std::string>> fields = {
        {"RESULT_CODE", "100"},
        {"A", "0"},
        {"USER_TOKEN", "u0042"},
        {"DATE", "20170301"},
        {"TIME", "093000"},
        {"VERSION", "7"},
        {"C", "Knifer"},
        {"D", "2600"},
        {"F1", "10"},
        {"F2", "5000"},
        {"F3", "20"},
        {"H", "1"},
        {"I", "2"},
        {"J", "10"},
        {"K", "3"},
        {"M", "4321"},
        {"L", "5"},
        {"LINKYN", "1"},
        {"LINKURL", "https://example.test/notice"},
        {"NOTICE_T", "Title"},
        {"NOTICE_M", "Notice text"},
        {"N", "6"},
        {"N_M_KO", "ko full"},
        {"N_M_EN", "en full"},
        {"N_M_JA", "ja full"},
        {"N_M_CH", "ch full"},
        {"O", "7"},
        {"ADMOB", "1"},
        {"QUEST_LIST",
         "<DATA><QUEST_INDEX>0</QUEST_INDEX><QUEST_LEVEL>1</QUEST_LEVEL><QUEST_OK>3</QUEST_OK>"
         "<QUEST_REWARD_TYPE>2</QUEST_REWARD_TYPE><QUEST_REWARD>1000</QUEST_REWARD></DATA>"},
        {"VALUE", "1:5,2:500,3:5,"},
        {"V_I", "10:10000,"},
        {"F4", "0:0,1:2,"},
        {"F5", "0:999,"},
    };
    DeviceReply& set(const std::string& name, const std::string& value) {
        for (auto& f : fields)
            if (f.first == name) {
                f.second = value;
                return *this;
            }
        fields.emplace_back(name, value);
        return *this;
    }
    std::string xml() const {
        std::string out = "<RESPONSE>";
        for (auto& [name, value] : fields) out += "<" + name + ">" + value + "</" + name + ">";
        return out + "</RESPONSE>";
    }
};

}  // namespace webtest
