// Unit tests of the devserver's parts: records, request decoding, the state model, the
// transaction rules and the match hub's rules (driven through a recording transport).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "Codec.h"
#include "GameState.h"
#include "Journal.h"
#include "MatchHub.h"
#include "Record.h"
#include "TestClient.h"
#include "WebApi.h"

using namespace devserver;
using nlohmann::json;

namespace {

// Checks the server's parts inside the test process, without starting the server program. Records
// and request bodies are built by the separate testclient code and given to the server's own
// decoders, so the two sides have to agree on the bytes. Transactions run as plain calls on a
// Player, and the journal and state store are used directly. The match hub gets its input through
// HubTest and writes to RecordingTransport. Reading those writes also clears them, so a hub check
// sees just what was sent since the one before, and tests must drain replies they do not care
// about.
const char* kKey = "TestKey_0123abcd";
const char* kIv = "000102030405060708090a0b0c0d0e0f";

CipherSettings testCipher() {
    // Dereferences the result unchecked, so kKey and kIv must stay a pair that parse accepts.
    return *CipherSettings::parse(kKey, kIv, nullptr);
}

TEST(DevserverRecord, PacksTheRelayOfTheProtocolExample) {
    const Record r = makeRelay(1, "opponent", 90.0f, 1.0f, 0.0f);
    RecordBytes b = packRecord(r);
    // The first byte is the low byte of the message number. The server's outgoing relay has
    // another number than the game's, so it is changed to let the whole record be compared.
    b[0] = kMsgRelay;  // same layout as the game's MsgRelay
    const auto other = testclient::pack(3, 1, 0, "opponent", 90.0f, 1.0f, 0.0f);
    EXPECT_EQ(0, std::memcmp(b.data(), other.data(), kRecordSize));
    // These are 90.0 (0x42B40000) and 1.0 (0x3F800000) as little-endian floats. Written out by
    // hand, they catch a mistake that both packers might share.
    const unsigned char floats[] = {0x00, 0x00, 0xB4, 0x42, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(0, std::memcmp(b.data() + 52, floats, sizeof floats));
    // The rest of the record must be zeros and not leftover memory.
    for (std::size_t i = 68; i < kRecordSize; ++i) ASSERT_EQ(0, b[i]) << i;
}

TEST(DevserverRecord, IdIsCutToThirtyNineBytesAndUnterminatedIdsAreSeen) {
    Record r;
    // The id field has 40 bytes and one is kept for the closing zero, so 60 characters are cut to
    // 39.
    r.setId(std::string(60, 'x'));
    EXPECT_EQ(std::string(39, 'x'), r.idString());
    EXPECT_TRUE(r.idTerminated());
    RecordBytes b = packRecord(r);
    // setId leaves room for the zero, so an unterminated id can be made here only by overwriting
    // the packed bytes.
    std::memset(b.data() + kIdOffset, 'y', kIdSize);
    const Record full = unpackRecord(b.data());
    EXPECT_FALSE(full.idTerminated());
    // Reading must stop at the end of the 40-byte field even though no zero ends it.
    EXPECT_EQ(std::string(40, 'y'), full.idString());
}

TEST(DevserverRecord, ReaderReassemblesAnyChunking) {
    std::string stream;
    for (int i = 0; i < 3; ++i) {
        const RecordBytes b = packRecord(makeRecord(kMsgRelay, i, 0, "t"));
        stream.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // Records are 180 bytes, so 179 and 181 move the cut by one byte with each chunk. With 181,
    // the first feed completes record 0 and leaves one byte of record 1 waiting. The last size
    // delivers all 540 bytes, three records, in a single feed.
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{179}, std::size_t{181}, stream.size()}) {
        RecordReader reader;
        std::vector<int> seen;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::string part = stream.substr(at, chunk);
            reader.feed(reinterpret_cast<const std::uint8_t*>(part.data()), part.size());
            // One feed can complete several records, so the reader is drained until it has no
            // whole one left.
            RecordBytes out;
            while (reader.next(out)) seen.push_back(unpackRecord(out.data()).value1);
        }
        EXPECT_EQ((std::vector<int>{0, 1, 2}), seen) << "chunk " << chunk;
        EXPECT_EQ(0u, reader.pendingBytes());
    }
}

TEST(DevserverCodec, Base64MatchesTheStandardVectors) {
    // The lengths 0 to 6 cover the three endings: no padding, one padding sign and two.
    const std::map<std::string, std::string> vectors = {{"", ""},
                                                        {"f", "Zg=="},
                                                        {"fo", "Zm8="},
                                                        {"foo", "Zm9v"},
                                                        {"foob", "Zm9vYg=="},
                                                        {"fooba", "Zm9vYmE="},
                                                        {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(encoded, base64Encode(plain));
        // The fallback text keeps a failed decode apart from a good decode to empty text.
        EXPECT_EQ(plain, base64Decode(encoded).value_or("<fail>"));
    }
    // In order: too much padding, a length that is no multiple of four, data after the padding, a
    // character outside the alphabet, and a trailing newline.
    for (const char* bad : {"Y===", "Zg=", "Zg==Zg==", "Z!==", "Zm9v\n"})
        EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(DevserverCodec, DecodesTheGamesEncodingAndPreservesKeyOrderAndBytes) {
    const auto cipher = testclient::cipherFromHex(kKey, kIv);
    // A nickname cut mid-character: the last byte starts a three-byte sequence.
    const std::string nick = "Kim\xEA\xB9";
    const std::string body = testclient::encodeBody(
        cipher, testclient::gameJson({{"DEVICE_TOKEN", "u1"}, {"USER_ID", nick}, {"PROC_TYPE", "-5"}}));
    const DecodedRequest d = decodeRequestBody(testCipher(), body);
    ASSERT_TRUE(d.ok) << d.stage << ": " << d.error;
    EXPECT_EQ(nick, d.fields.at("USER_ID"));
    // The order is the one sent. A sorted container alone would put PROC_TYPE before USER_ID.
    EXPECT_EQ((std::vector<std::string>{"DEVICE_TOKEN", "USER_ID", "PROC_TYPE"}), d.keyOrder);
    // The lenient form has to be reversible, so that the cut character's bytes come back exactly.
    EXPECT_EQ(nick, fromLenientUtf8(toLenientUtf8(nick)));
}

TEST(DevserverCodec, EveryMalformedBodyIsRefusedAtItsStage) {
    const auto cipher = testclient::cipherFromHex(kKey, kIv);
    // This key has a valid length too, so the body fails in decryption and not in the settings.
    const auto wrongKey = testclient::cipherFromHex("WrongKey_0123abc", kIv);
    const std::string good = testclient::encodeBody(cipher, "{\"A\":\"1\"}");
    // A row must pass the stages before the one it names. The body Y%3d%3d%3d, for example, is
    // good percent encoding and becomes Y===, which base64 refuses. In the last row the JSON is an
    // object, but its value is a number where text is required.
    const struct {
        std::string body;
        const char* stage;
    } cases[] = {
        {"", "form"},
        {"json=abc", "form"},
        {good + "&x=1", "form"},
        {"jsonbody=%zz", "percent"},
        {"jsonbody=%4", "percent"},
        {"jsonbody=Y%3d%3d%3d", "base64"},
        {"jsonbody=" + testclient::percentEncode(testclient::base64("short")), "cipher"},
        {testclient::encodeBody(wrongKey, "{\"A\":\"1\"}"), "cipher"},
        {testclient::encodeBody(cipher, "not json"), "json"},
        {testclient::encodeBody(cipher, "[\"A\"]"), "json"},
        {testclient::encodeBody(cipher, "{\"A\":1}"), "json"},
    };
    for (const auto& c : cases) {
        const DecodedRequest d = decodeRequestBody(testCipher(), c.body);
        EXPECT_FALSE(d.ok) << c.body;
        EXPECT_EQ(c.stage, d.stage) << c.body;
    }
    // The body the bad ones are built from decodes, so the refusals above do not come from the key
    // or the helpers.
    EXPECT_TRUE(decodeRequestBody(testCipher(), good).ok);
}

TEST(DevserverCodec, SettingsAndNumbersAreCheckedStrictly) {
    std::string error;
    EXPECT_FALSE(CipherSettings::parse("short", kIv, &error));
    EXPECT_EQ(std::string::npos, error.find("short"));  // never repeats the value
    // Has the right length but two characters that are not hex; the next line has good hex but
    // just two bytes.
    EXPECT_FALSE(CipherSettings::parse(kKey, "zz0102030405060708090a0b0c0d0e0f", &error));
    EXPECT_FALSE(CipherSettings::parse(kKey, "0001", &error));
    EXPECT_EQ(-500, parseInt32("-500").value_or(0));
    // A plus sign, spaces, trailing letters, hex notation and values beyond 32 bits are refused
    // whole, not read up to the first bad character.
    for (const char* bad : {"", "+3", "3 ", "12abc", "99999999999", "0x10"})
        EXPECT_FALSE(parseInt32(bad)) << bad;
}

TEST(DevserverState, LevelCurveMatchesTheGame) {
    // Neighbouring values pin the thresholds: 5199 is still level 1 and 5200 is level 2. Level 99
    // starts at 5940305 and is the last, so 6000000 stays at 99.
    const std::pair<std::int64_t, int> table[] = {{0, 1},        {5199, 1},    {5200, 2},    {10608, 3},
                                                  {22081, 5},    {55030, 10},  {154846, 21}, {5940304, 98},
                                                  {5940305, 99}, {6000000, 99}};
    for (const auto& [xp, level] : table) EXPECT_EQ(level, levelForXp(xp)) << xp;
    // The inverse gives the lowest experience of a level, so 5200 for level 2 matches the table
    // above.
    EXPECT_EQ(0, xpForLevel(1));
    EXPECT_EQ(5200, xpForLevel(2));
    EXPECT_EQ(470127, xpForLevel(40));
}

TEST(DevserverState, StateSurvivesAJsonRoundTrip) {
    GameState s;
    Player p;
    p.userToken = "u0007";
    p.deviceToken = "dev";
    // Not valid UTF-8. The JSON library's dump() throws on such text by default, so toJson has to
    // convert the name first and stateFromJson has to turn it back.
    p.nickname = "Kim\xEA\xB9";
    p.knives = {{0, 999}, {3, 7}};
    p.quests[2] = {1, 4};
    s.players[p.userToken] = p;
    s.byDevice["dev"] = "u0007";
    s.clockOffset = 86400;
    s.config.energyPackRate = 33;
    // Goes through text and not just the JSON object, because text is what a state file holds.
    const std::string text = toJson(s).dump();
    const GameState back = stateFromJson(json::parse(text));
    const Player& q = back.players.at("u0007");
    EXPECT_EQ(p.nickname, q.nickname);
    EXPECT_EQ(p.knives, q.knives);
    EXPECT_EQ(4, q.quests[2].progress);
    EXPECT_EQ("u0007", back.byDevice.at("dev"));
    EXPECT_EQ(86400, back.clockOffset);
    EXPECT_EQ(33, back.config.energyPackRate);
    // A player entry with nothing but a nickname must throw, so a damaged state is not loaded in
    // part.
    EXPECT_THROW(stateFromJson(json::parse(R"({"players":[{"nickname":"x"}]})")), std::exception);
}

class TempFolder {
  public:
    TempFolder() {
        char name[] = "/tmp/devserver-unit-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf " + path).c_str()); }
    // Sorted, because a directory is listed in no fixed order and the result is compared with a
    // fixed list.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string path;
};

TEST(DevserverState, AtomicWriteReplacesTheFileWhole) {
    TempFolder dir;
    const std::string path = dir.path + "/state.json";
    // A temporary file of another process's making (here: a folder in the way) is not ours to use.
    ASSERT_EQ(0, mkdir((path + ".tmp").c_str(), 0700));
    std::string error;
    // The folder occupies the name state.json.tmp, so a writer that relied on that fixed name
    // would fail here.
    ASSERT_TRUE(writeFileAtomically(path, "first", &error)) << error;
    ASSERT_TRUE(writeFileAtomically(path, "second", &error)) << error;
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ("second", content);
    // The folder is still there and the two writes left no temporary file of their own.
    EXPECT_EQ((std::vector<std::string>{"state.json", "state.json.tmp"}), dir.files());  // nothing left over
}

TEST(DevserverState, OneStoreHoldsAStateFileAtATime) {
    TempFolder dir;
    const std::string path = dir.path + "/state.json";
    std::string error;
    // Held by pointer so the test can destroy it midway and see the file released.
    auto first = std::make_unique<StateStore>(path);
    ASSERT_EQ(StateStore::OpenResult::Ok, first->open(&error)) << error;
    StateStore second(path);
    // Both stores live in one process, so the hold has to work between two stores and not just
    // between two programs.
    EXPECT_EQ(StateStore::OpenResult::InUse, second.open(&error));
    EXPECT_NE(std::string::npos, error.find(path)) << error;
    first.reset();  // released with the store
    StateStore third(path);
    // The second store still exists at this point, so its failed open must not have kept any hold
    // on the file.
    EXPECT_EQ(StateStore::OpenResult::Ok, third.open(&error)) << error;
    // Where nothing can be written the store says so before any change is lost.
    for (const std::string& bad : {dir.path + "/missing/state.json", path + "/state.json"}) {
        StateStore store(bad);
        EXPECT_EQ(StateStore::OpenResult::NotWritable, store.open(&error)) << bad;
    }
}

TEST(DevserverJournal, CapsTheBytesItKeepsAndCountsWhatItDrops) {
    // The entry cap of 1000 is far above the 100 entries added, so whatever is dropped here is
    // dropped for the 20000 bytes.
    Journal journal(1000, 20000);
    const std::string big(1000, 'x');
    for (int i = 0; i < 100; ++i) journal.add({{"kind", "web"}, {"raw", big}, {"i", i}});
    EXPECT_LE(journal.bytes(), 20000u);
    const json all = journal.query(0, 1000, "");
    const std::size_t kept = all.at("entries").size();
    // At over 1000 bytes an entry, fewer than 20 fit. The lower bound catches a journal that drops
    // far more than the cap asks for.
    EXPECT_GT(kept, 5u);
    // Entries kept and entries dropped must add up to the 100 that were added.
    EXPECT_EQ(100u, kept + all.at("dropped").get<std::size_t>());
    EXPECT_EQ(99, all.at("entries").back().at("i"));  // the newest stay
    // One entry bigger than the whole cap is kept until the next comes.
    journal.add({{"kind", "web"}, {"raw", std::string(50000, 'y')}});
    // The newest entry survives even at 50000 bytes against a cap of 20000, and everything before
    // it has to go.
    EXPECT_EQ(1u, journal.query(0, 1000, "").at("entries").size());
    // The entry cap still holds beside the byte cap.
    Journal few(3);
    for (int i = 0; i < 10; ++i) few.add({{"i", i}});
    // Ten added with room for three leaves seven dropped.
    EXPECT_EQ(7u, few.query(0, 100, "").at("dropped").get<std::size_t>());
}

TEST(DevserverJournal, DeferredEntriesAreBuiltWhenRead) {
    Journal journal;
    int builds = 0;
    journal.add({{"kind", "web"}});
    journal.addDeferred(
        [&] {
            // Counts the calls, to show both when the entry is built and that it happens once.
            ++builds;
            return json{{"kind", "match"}, {"dir", "in"}};
        },
        100);
    EXPECT_EQ(0, builds);
    // A wait of zero looks at what is there and returns, so this read has to build the deferred
    // entry to test its kind.
    const auto hit = journal.waitFor([](const json& e) { return e.value("kind", "") == "match"; }, 0,
                                     std::chrono::milliseconds(0));
    ASSERT_TRUE(hit);
    // The deferred entry has its place in the numbering, after the one added before it.
    EXPECT_EQ(2, hit->at("seq"));
    EXPECT_TRUE(hit->contains("t"));
    journal.query(0, 10, "match");
    // waitFor built the entry and the query after it used the stored result.
    EXPECT_EQ(1, builds);  // once
}

// One transaction: the request's numbers, the expected result code, and the three balances
// afterwards. A refused row repeats the starting balances of 10 energy, 5000 coins and 20 gems.
struct ProcCase {
    const char* what;
    std::int32_t type, value, value2, state;
    const char* code;
    std::int32_t energy, coin, gem;  // after
};

TEST(DevserverProc, TransactionsChangeBalancesOrAreRefusedWhole) {
    // The rates give the pack rows: 2 gems buy 2 * 20 = 40 energy, so 10 becomes 50 and 18 gems
    // remain, and 10 gems buy 10 * 5000 = 50000 coins, so 5000 becomes 55000.
    const Config config = defaultConfig();  // pack rates 20 and 5000
    // Code 100 is done, 101 is refused because the balance is too small, and 102 is an offer or
    // type that does not exist. The overspend rows miss by one, such as -5001 against 5000 coins.
    // Credited energy may pass the maximum.
    const ProcCase cases[] = {
        {"coin credit", 3, 700, 0, 4, "100", 10, 5700, 20},
        {"coin spend", 3, -500, 0, 3, "100", 10, 4500, 20},
        {"coin overspend", 3, -5001, 0, 3, "101", 10, 5000, 20},
        {"energy spend", 4, -2, 0, 3, "100", 8, 5000, 20},
        {"energy overspend", 4, -11, 0, 3, "101", 10, 5000, 20},
        {"energy credit beyond max", 4, 500, 0, 0, "100", 510, 5000, 20},
        {"gem spin", 7, -10, 0, 21, "100", 10, 5000, 10},
        {"gem spin short", 7, -21, 0, 21, "101", 10, 5000, 20},
        {"energy pack", 1, 2, 0, 6, "100", 50, 5000, 18},
        {"coin pack", 2, 10, 0, 6, "100", 10, 55000, 10},
        {"coin pack short", 2, 50, 0, 6, "101", 10, 5000, 20},
        {"coin knife", 17, 10000, 1, 17, "101", 10, 5000, 20},
        {"gem knife", 16, 10, 5, 17, "100", 10, 5000, 10},
        {"offer", 18, 1, 0, 18, "100", 20, 15000, 20},
        {"unknown offer", 18, 99, 0, 18, "102", 10, 5000, 20},
        {"unknown type", 9, 1, 0, 0, "102", 10, 5000, 20},
    };
    for (const auto& c : cases) {
        // A fresh player for each row, so no row depends on the one before.
        Player p;
        const ProcResult r =
            applyProc(config, p, {c.type, c.value, c.value2, c.state, "Guest", std::nullopt});
        EXPECT_EQ(c.code, r.code) << c.what;
        EXPECT_EQ(c.energy, p.energy) << c.what;
        EXPECT_EQ(c.coin, p.coin) << c.what;
        EXPECT_EQ(c.gem, p.gem) << c.what;
    }
}

TEST(DevserverProc, KnivesFeesAndBattleEnds) {
    const Config config = defaultConfig();
    Player p;
    // Enough for the knife at 10000 and the entry fees that follow.
    p.coin = 20000;
    ASSERT_EQ("100", applyProc(config, p, {17, 10000, 1, 17, "", std::nullopt}).code);
    // A purchase adds 20 uses, and the battles below take one at a time.
    EXPECT_EQ(20, p.knives.at(1));
    EXPECT_EQ(1, p.quests[1].progress);  // a purchase counts for the shop quest
    // Entry fee in battle channel 1 with knife 1: 500 coins and one use; notes a wrong amount.
    EXPECT_TRUE(applyProc(config, p, {3, -500, 1, 3, "", 1}).notes.empty());
    EXPECT_EQ(19, p.knives.at(1));
    EXPECT_FALSE(applyProc(config, p, {3, -400, 1, 3, "", 1}).notes.empty());
    // Set to the last use, so the next fee has to remove the entry and not leave a count of 0.
    p.knives[1] = 1;
    applyProc(config, p, {3, -500, 1, 3, "", 1});
    EXPECT_FALSE(p.knives.count(1));  // used up: no longer listed
    applyProc(config, p, {3, -500, 0, 3, "", 1});
    EXPECT_EQ(999, p.knives.at(0));  // unlimited stays unlimited

    // Compared as a difference, so the check does not depend on what the player started with or
    // what the fees did.
    const std::int32_t games = p.games;
    // State 4 with the battle channel set is a win and state 5 below is a loss. Together they make
    // two games, one win and 150 experience, and the loss coming last sets the streak back to 0.
    applyProc(config, p, {3, 1000, 0, 4, "", 1});
    applyProc(config, p, {3, 0, 0, 5, "", 1});
    EXPECT_EQ(games + 2, p.games);
    EXPECT_EQ(1, p.wins);
    EXPECT_EQ(0, p.streak);
    EXPECT_EQ(150, p.xp);
    EXPECT_EQ(2, p.quests[2].progress);  // battles

    // Type 6 takes the nickname from the request and sets it on the player.
    ASSERT_EQ("100", applyProc(config, p, {6, 0, 0, 1, "New name", std::nullopt}).code);
    EXPECT_EQ("New name", p.nickname);
}

TEST(DevserverProc, QuestClaimsPayTheTableAndAdvance) {
    Config config = defaultConfig();
    Player p;
    // Shop quest step 0 needs one purchase and pays 1000 coins.
    EXPECT_EQ("101", applyProc(config, p, {3, 1000, 1, 19, "", std::nullopt}).code);
    // The same claim was refused just above for want of a purchase. Two packs are bought now,
    // though the step needs one.
    applyProc(config, p, {1, 1, 0, 6, "", std::nullopt});
    applyProc(config, p, {1, 1, 0, 6, "", std::nullopt});
    EXPECT_EQ(1, p.quests[1].progress);  // capped at the goal
    // Taken after the purchases, so the difference below is the reward alone.
    const std::int32_t coins = p.coin;
    // Asks for 999 coins where the table says 1000. The claim still goes through, pays the table's
    // amount and leaves a note about the difference.
    const ProcResult r = applyProc(config, p, {3, 999, 1, 19, "", std::nullopt});
    EXPECT_EQ("100", r.code);
    EXPECT_FALSE(r.notes.empty());  // the request's amount differs from the table
    EXPECT_EQ(coins + 1000, p.coin);
    // The quest moves from step 0 to step 1 and its progress starts again at 0.
    EXPECT_EQ((QuestProgress{1, 0}).step, p.quests[1].step);
    EXPECT_EQ(0, p.quests[1].progress);
    // A finished kind has nothing to claim.
    p.quests[4] = {10, 99};
    // Step 10 is past the end, so even a progress of 99 earns nothing and gives 101. Kind 5 on the
    // next line does not exist and gives 102.
    EXPECT_EQ("101", applyProc(config, p, {3, 500, 4, 19, "", std::nullopt}).code);
    EXPECT_EQ("102", applyProc(config, p, {3, 500, 5, 19, "", std::nullopt}).code);
}

// ---- match hub ----------------------------------------------------------------------------------

struct RecordingTransport : MatchTransport {
    // One string per send() call, which may hold several records.
    std::map<SessionId, std::vector<std::string>> writes;
    std::map<SessionId, bool> closed;
    // The hub's clock. It stands still unless a test sets it, so no result depends on real time.
    std::int64_t now = 0;
    void send(SessionId s, const std::string& bytes, const WriteOptions&) override {
        writes[s].push_back(bytes);
    }
    void close(SessionId s, bool, bool) override { closed[s] = true; }
    std::int64_t nowMs() const override { return now; }
    // Splits the writes to a session into 180-byte records and forgets them, so a second call
    // returns only what was sent in between.
    std::vector<testclient::Wire> records(SessionId s) {
        std::vector<testclient::Wire> out;
        for (const auto& w : writes[s])
            for (std::size_t at = 0; at + 180 <= w.size(); at += 180)
                out.push_back(testclient::unpack(reinterpret_cast<const unsigned char*>(w.data() + at)));
        writes[s].clear();
        return out;
    }
};

class HubTest : public ::testing::Test {
  protected:
    RecordingTransport transport;
    Journal journal;
    // Declared last because it is built on the transport and the journal. Members are destroyed in
    // reverse order, so the hub goes first.
    MatchHub hub{transport, journal, [](const std::string&) {}};

    // Builds the record with the test client's packer and hands it over as raw bytes, the way it
    // would come off a connection.
    void in(SessionId s, std::int32_t proc, std::int32_t v1, std::int32_t v2, const std::string& id,
            float d1 = 0) {
        const auto r = testclient::pack(proc, v1, v2, id, d1);
        RecordBytes b;
        std::memcpy(b.data(), r.data(), 180);
        hub.onRecord(s, b);
    }
    // Goes through the steps a game takes before it can be paired: open, login, join. The code
    // decides whom the session can meet, and the knife is what its opponent is told.
    void login(SessionId s, const std::string& token, int code, int knife) {
        hub.onOpen(s, "test");
        in(s, kMsgLogin, code, knife, token);
        in(s, kMsgJoin, code, knife, token);
    }
    // Gives just the message numbers, and like records() it empties the log.
    std::vector<int> procs(SessionId s) {
        std::vector<int> out;
        for (const auto& w : transport.records(s)) out.push_back(w.proc);
        return out;
    }
};

TEST_F(HubTest, PairsTheWaitingSessionAsPlayerOne) {
    login(1, "alice", 3, 2);
    EXPECT_EQ((std::vector<int>{kReplyLoggedIn}), procs(1));
    login(2, "bob", 3, 7);
    const auto a = transport.records(1);
    const auto b = transport.records(2);
    ASSERT_EQ(1u, a.size());
    ASSERT_EQ(2u, b.size());
    EXPECT_EQ(kReplyMatched, a[0].proc);
    // The first value is the player number and the second is the opponent's knife, so alice is
    // player 1 and hears of bob's knife 7, while bob is player 2 and hears of her 2.
    EXPECT_EQ(1, a[0].value1);
    EXPECT_EQ(7, a[0].value2);
    EXPECT_EQ("bob", a[0].id);
    EXPECT_EQ(kReplyMatched, b[1].proc);
    EXPECT_EQ(2, b[1].value1);
    EXPECT_EQ(2, b[1].value2);
    EXPECT_EQ("alice", b[1].id);
    // A second join is a no-op: no second pairing.
    in(2, kMsgJoin, 3, 7, "bob");
    EXPECT_TRUE(procs(1).empty());
    EXPECT_TRUE(procs(2).empty());
}

TEST_F(HubTest, NeverPairsAcrossCodesOrTheSameToken) {
    login(1, "alice", 3, 0);
    login(2, "bob", 13, 0);   // practice 3
    login(3, "alice", 3, 0);  // the same player again
    // All three got the login reply and no match, so they are all still waiting.
    for (SessionId s : {1, 2, 3}) EXPECT_EQ((std::vector<int>{kReplyLoggedIn}), procs(s)) << s;
    login(4, "carol", 13, 0);
    // Carol meets bob through code 13, which shows he had stayed in the queue.
    EXPECT_EQ((std::vector<int>{kReplyMatched}), procs(2));
}

TEST_F(HubTest, RelaysGoOnlyToThePartnerVerbatim) {
    login(1, "alice", 1, 0);
    login(2, "bob", 1, 0);
    login(3, "carol", 1, 0);  // waiting, unpaired
    // Drops the login and match replies, so that what follows is relays alone.
    transport.records(1), transport.records(2), transport.records(3);
    in(1, kMsgRelay, 1, 0, "bob", 123.5f);
    const auto b = transport.records(2);
    ASSERT_EQ(1u, b.size());
    EXPECT_EQ(kReplyRelay, b[0].proc);
    EXPECT_EQ(1, b[0].value1);
    // The record came in with bob's name in the id and arrives with the sender's, while the floats
    // pass unchanged.
    EXPECT_EQ("alice", b[0].id);
    EXPECT_FLOAT_EQ(123.5f, b[0].f(0));
    EXPECT_TRUE(procs(3).empty());
    in(3, kMsgRelay, 1, 0, "alice", 1.0f);  // unpaired: dropped
    EXPECT_TRUE(procs(1).empty());
}

TEST_F(HubTest, GiveUpLeadsToTheBotAndNothingElse) {
    login(1, "alice", 2, 0);
    transport.records(1);
    // Giving up while still waiting takes the session out of the queue but leaves it open.
    in(1, kMsgGiveUp, 0, 0, "alice");
    EXPECT_EQ((std::vector<int>{kReplyNoOpponent}), procs(1));
    // Uses the same code, so just the give-up keeps the two apart.
    login(2, "bob", 2, 0);  // must not be paired with the bot-mode session
    EXPECT_EQ((std::vector<int>{kReplyLoggedIn}), procs(2));
    EXPECT_TRUE(procs(1).empty());
    in(1, kMsgRelay, kRelayLeft, 0, "alice");  // the bot match's leave relay: dropped
    EXPECT_TRUE(procs(2).empty());
    in(1, kMsgLeave, 0, 0, "alice");
    // A leave is answered with a close reply, and then the hub closes the connection itself.
    EXPECT_EQ((std::vector<int>{kReplyClose}), procs(1));
    EXPECT_TRUE(transport.closed[1]);
}

TEST_F(HubTest, LeaveAndAbruptCloseTellThePartner) {
    login(1, "alice", 1, 0);
    login(2, "bob", 1, 0);
    transport.records(1), transport.records(2);
    in(1, kMsgGiveUp, 0, 0, "alice");  // late give-up of a paired session: ignored
    EXPECT_TRUE(procs(1).empty());
    in(1, kMsgLeave, 0, 0, "alice");
    EXPECT_EQ((std::vector<int>{kReplyClose}), procs(1));
    // The partner is told once, at the leave. Session 1's onClosed comes later.
    EXPECT_EQ((std::vector<int>{kReplyPeerGone}), procs(2));
    hub.onClosed(1, "closed");
    // Bob's session is still open with the same code. If he had gone back to the queue, carol
    // would be paired with him and dave would not hear of her leaving.
    login(3, "carol", 1, 0);
    login(4, "dave", 1, 0);
    transport.records(3), transport.records(4);
    // The connection drops without a leave record, and the partner must get the same notice.
    hub.onClosed(3, "client closed");
    EXPECT_EQ((std::vector<int>{kReplyPeerGone}), procs(4));
}

TEST_F(HubTest, OnlineCountsListEveryCodeThenClose) {
    login(1, "alice", 1, 0);
    login(2, "bob", 12, 0);
    // Session 9 asks for the counts without logging in, and it is not counted itself.
    hub.onOpen(9, "test");
    in(9, kMsgOnlineCount, 0, 0, "carol");
    // The reply and the close are looked at after the timers have run at time 0.
    hub.runTimers(0);
    const auto r = transport.records(9);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(kReplyOnlineCount, r[0].proc);
    // Twenty numbers, each followed by a comma, for codes 1 to 20 in order. Alice is the 1 in
    // first place and bob, with code 12, the 1 in twelfth.
    EXPECT_EQ("1,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,", r[0].textString());
    EXPECT_TRUE(transport.closed[9]);
    // A set count replaces the live one for its code alone: code 3 shows 99999 while code 1 still
    // shows alice.
    hub.setCounts({{"counts", {{"3", 99999}}}});
    // A position of 0 means the text begins with this.
    EXPECT_EQ(0u, hub.onlineCountText().find("1,0,99999,"));
}

TEST_F(HubTest, MalformedFirstRecordsCloseTheSession) {
    hub.onOpen(1, "test");
    // A relay before any login is not accepted as a first record, and the session is closed.
    in(1, kMsgRelay, 1, 0, "x");
    EXPECT_TRUE(transport.closed[1]);
    hub.onOpen(2, "test");
    RecordBytes b = packRecord(makeRecord(kMsgLogin, 1, 0));
    // Fills the id to its last byte, so it has no closing zero. Such a login is refused without a
    // reply.
    std::memset(b.data() + kIdOffset, 'z', kIdSize);
    hub.onRecord(2, b);
    EXPECT_TRUE(transport.closed[2]);
    EXPECT_TRUE(procs(2).empty());
}

}  // namespace
