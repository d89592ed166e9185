/*
 * Holds the game's tables and default config, converts players, config and state to and from JSON,
 * and keeps the state in a file. The merge functions serve both control requests and the loading
 * of the file: members that are present overwrite, absent ones keep their value, and a bad one
 * throws. StateStore::open takes a lock, tries a write and loads the file through stateFromJson;
 * saveLocked writes it back through writeFileAtomically. The merges write as they go, so callers
 * give them a copy or a fresh object.
 */
#include "GameState.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "Codec.h"
#include "ControlInput.h"

namespace devserver {

using nlohmann::json;

namespace {

// The position of a row is the knife index, so rows must not be reordered: knifeInfo(5) returns
// the row that starts with 10.
constexpr KnifeInfo kKnives[11] = {
    {0, 2, 999, 0},      {10000, 2, 20, 0}, {50000, 2, 40, 5}, {200000, 2, 50, 20},
    {500000, 2, 50, 30}, {10, 1, 999, 0},   {20, 1, 100, 10},  {50, 1, 100, 20},
    {70, 1, 100, 20},    {200, 1, 100, 40}, {250, 1, 999, 0},
};

constexpr std::int32_t kPots[10] = {1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000, 500000, 1000000};

// Reads an int32 member within [min, max] into out, when present.
void takeInt(const Members& m, const char* key, std::int32_t& out, std::int64_t min = 0,
             std::int64_t max = kInt32Max) {
    // An absent member leaves out untouched, which is what makes the callers merges. The cast
    // loses nothing as long as the caller's min and max lie within int32.
    if (const auto v = m.integer(key, min, max)) out = static_cast<std::int32_t>(*v);
}

void takeText(const Members& m, const char* key, std::string& out, std::size_t maxBytes = kNameBytes) {
    if (auto v = m.text(key, maxBytes)) out = std::move(*v);
}

// Strings go through this on their way into JSON because dump() throws on invalid UTF-8 by
// default; Members::text maps them back when reading.
json text(const std::string& s) {
    return toLenientUtf8(s);
}

json pairsJson(const std::vector<Pair>& pairs) {
    json a = json::array();
    for (const auto& p : pairs) a.push_back({p.first, p.second});
    return a;
}

// Daily rewards: [[type 1..3, amount], ...].
std::vector<Pair> dailyFrom(const json& j) {
    std::vector<Pair> out;
    const json& a = readArray(j, "daily", kMaxDailyRewards);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string at = "daily[" + std::to_string(i) + "]";
        const json& p = readArray(a[i], at, 2);
        // readArray has already refused more than two elements, so this catches arrays of none or
        // one before p[1] is used.
        if (p.size() != 2) throw std::invalid_argument(at + " must be [type, amount]");
        out.push_back({static_cast<std::int32_t>(readInteger(p[0], at + "[0]", 1, 3)),
                       static_cast<std::int32_t>(readInteger(p[1], at + "[1]", 0, kInt32Max))});
    }
    return out;
}

json toJson(const QuestRow& q) {
    return {{"kind", q.kind},
            {"step", q.step},
            {"goal", q.goal},
            {"rewardType", q.rewardType},
            {"reward", q.reward}};
}

json toJson(const Offer& o) {
    return {{"index", o.index},           {"item1Type", o.item1Type},   {"item1Value", o.item1Value},
            {"item2Type", o.item2Type},   {"item2Value", o.item2Value}, {"item3Type", o.item3Type},
            {"item3Value", o.item3Value}, {"totalPrice", o.totalPrice}, {"salePer", o.salePer}};
}

// Starts from a default Offer, so members missing from the row take the defaults of the struct,
// not the values of an offer that was there before.
Offer offerFrom(const Members& m) {
    Offer o;
    takeInt(m, "index", o.index, kInt32Min);
    takeInt(m, "item1Type", o.item1Type, 1, 3);
    takeInt(m, "item1Value", o.item1Value);
    takeInt(m, "item2Type", o.item2Type, 1, 3);
    takeInt(m, "item2Value", o.item2Value);
    takeInt(m, "item3Type", o.item3Type, kInt32Min);  // a knife index; others are noted
    takeInt(m, "item3Value", o.item3Value, 0, 999);
    takeInt(m, "totalPrice", o.totalPrice);
    takeInt(m, "salePer", o.salePer, 0, 100);
    return o;
}

std::tm localParts(std::time_t t) {
    std::tm parts{};
    // localtime_r fills the caller's struct, whereas localtime returns shared storage that another
    // thread could overwrite.
    localtime_r(&t, &parts);
    return parts;
}

}  // namespace

const KnifeInfo* knifeInfo(std::int32_t index) {
    // Indexes can come from outside the table, so callers must expect null for anything but 0..10.
    if (index < 0 || index > 10) return nullptr;
    return &kKnives[index];
}

std::int32_t battlePot(std::int32_t channel) {
    // Channels count from 1 and the table from 0: channel 1 gives 1000 and channel 10 gives
    // 1000000. Anything else gives 0 instead of an error.
    if (channel < 1 || channel > 10) return 0;
    return kPots[channel - 1];
}

std::int32_t practiceCost(std::int32_t channel) {
    if (channel < 1 || channel > 10) return 0;
    return channel <= 5 ? 1 : 2;
}

// Each level costs 4 percent more than the one before, the first step being 5000 * 1.04 = 5200. So
// xp 5199 is level 1, 5200 is level 2, and level 3 begins at 5200 + 5408 = 10608. The loop ends at
// level 100 however large xp is.
std::int32_t levelForXp(std::int64_t xp) {
    float step = 5000.0f;
    float sum = 0.0f;
    std::int32_t level = 1;
    for (;;) {
        // The multiplication is done in double and rounded back to float on each round. xpForLevel
        // repeats exactly these operations; changing the types in only one of them would shift the
        // thresholds apart.
        step = static_cast<float>(static_cast<double>(step) * 1.04);
        sum = sum + step;
        if (xp < static_cast<std::int64_t>(sum)) return level;
        if (++level == 100) return 100;
    }
}

// The smallest xp of a level, the inverse of levelForXp: level 1 gives 0, level 2 gives 5200.
// Levels above 100 give the same value as 100, and levels below 1 give 0.
std::int32_t xpForLevel(std::int32_t level) {
    float step = 5000.0f;
    float sum = 0.0f;
    for (std::int32_t l = 1; l < level && l < 100; ++l) {
        step = static_cast<float>(static_cast<double>(step) * 1.04);
        sum = sum + step;
    }
    return static_cast<std::int32_t>(sum);
}

std::string formatPairs(const std::vector<Pair>& pairs) {
    std::string out;
    // Every pair ends with a comma, the last one included: {2,500} and {3,5} become "2:500,3:5,".
    // An empty list gives an empty string.
    for (const auto& p : pairs) out += std::to_string(p.first) + ":" + std::to_string(p.second) + ",";
    return out;
}

// Adds the offset to the real clock on each call, so a shifted clock keeps running. An offset of
// -86400 shows the time 24 hours ago.
std::time_t serverNow(const GameState& state) {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) +
           static_cast<std::time_t>(state.clockOffset);
}

std::string serverDate(const GameState& state) {
    const std::tm t = localParts(serverNow(state));
    char buf[48];
    // The remainder keeps the year at four digits, so the date has the eight characters that the
    // clock control takes back as input.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", (t.tm_year + 1900) % 10000, t.tm_mon + 1, t.tm_mday);
    return buf;
}

std::string serverTime(const GameState& state) {
    const std::tm t = localParts(serverNow(state));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

Config defaultConfig() {
    Config c;
    // The goals the game's quest texts name ("Battle 3 times", "Achieve Level 5", "View ad 10
    // times"; one purchase a shop step).
    const std::int32_t shopGoals[4] = {1, 1, 1, 1};
    // Steps 0 and 1 give 1000 and 2000 of reward type 2; steps 2 and 3 give 5 and 10 of type 3.
    for (std::int32_t s = 0; s < 4; ++s)
        c.quests.push_back({0, s, shopGoals[s], s < 2 ? 2 : 3, s < 2 ? 1000 * (s + 1) : 5 * (s - 1)});
    const std::int32_t battleGoals[10] = {3, 5, 10, 20, 30, 50, 70, 100, 200, 300};
    for (std::int32_t s = 0; s < 10; ++s) c.quests.push_back({1, s, battleGoals[s], 2, 1000 + 1000 * s});
    const std::int32_t levelGoals[12] = {5, 10, 15, 20, 30, 40, 50, 60, 70, 80, 90, 99};
    for (std::int32_t s = 0; s < 12; ++s) c.quests.push_back({2, s, levelGoals[s], 3, 5 + 5 * s});
    const std::int32_t adGoals[10] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    // Even steps give 500 of reward type 2, odd steps 2 of type 3.
    for (std::int32_t s = 0; s < 10; ++s)
        c.quests.push_back({3, s, adGoals[s], s % 2 == 0 ? 2 : 3, s % 2 == 0 ? 500 : 2});
    c.daily = {{2, 500}, {3, 5}, {2, 1000}, {1, 1}, {2, 3000}, {1, 3}};
    c.offers = {{1, 1, 10, 2, 10000, 5, 999, 3300, 30},
                {2, 3, 50, 2, 50000, 6, 100, 5500, 40},
                {3, 1, 30, 3, 100, 10, 999, 11000, 50}};
    const std::int32_t minLevel[10] = {0, 0, 3, 10, 15, 20, 25, 30, 35, 40};
    const char* names[3] = {"Rusty", "Swift", "Shade"};
    const char* countries[3] = {"KR", "US", "JP"};
    for (int ch = 0; ch < 10; ++ch) {
        const std::int32_t offsets[3] = {0, 1, 3};
        for (int b = 0; b < 3; ++b) {
            // The floor of 1 matters for the first two channels, whose minimum is 0. In channel 1
            // the offsets 0, 1 and 3 give levels 1, 1 and 3.
            const std::int32_t level = std::max<std::int32_t>(1, minLevel[ch] + offsets[b]);
            // The extra 100 * b keeps bots of equal level at different xp (0 and 100 for the first
            // two of channel 1). It is far below the 5200 of the smallest level step, so it does
            // not raise a level.
            c.bots[ch].push_back(
                {std::string(names[b]) + std::to_string(ch + 1), xpForLevel(level) + 100 * b, countries[b]});
        }
    }
    c.rankFixed = {
        {"Ace", "", 120, 0}, {"Blade", "", 80, 0}, {"Cutter", "US", 60, 0}, {"Dagger", "JP", 40, 0}};
    return c;
}

// "level" is worked out from xp for the reader's convenience; mergePlayer does not read it, so
// sending a different level back changes nothing.
json toJson(const Player& p) {
    json knives = json::object();
    for (const auto& [k, u] : p.knives) knives[std::to_string(k)] = u;
    json quests = json::array();
    for (const auto& q : p.quests) quests.push_back({q.step, q.progress});
    return {{"userToken", text(p.userToken)},
            {"deviceToken", text(p.deviceToken)},
            {"googleId", text(p.googleId)},
            {"googleName", text(p.googleName)},
            {"country", text(p.country)},
            {"nickname", text(p.nickname)},
            {"xp", p.xp},
            {"level", levelForXp(p.xp)},
            {"energy", p.energy},
            {"maxEnergy", p.maxEnergy},
            {"coin", p.coin},
            {"gem", p.gem},
            {"knives", knives},
            {"quests", quests},
            {"games", p.games},
            {"wins", p.wins},
            {"streak", p.streak},
            {"rank", p.rank},
            {"score", p.score},
            {"admob", p.admob},
            {"fake", p.fake}};
}

// Fields are written one by one, so an exception leaves p partly changed. Nothing here requires a
// userToken; callers that need one check it themselves.
void mergePlayer(Player& p, const json& j, const std::string& where) {
    const Members m(j, where);
    takeText(m, "userToken", p.userToken);
    takeText(m, "deviceToken", p.deviceToken);
    takeText(m, "googleId", p.googleId);
    takeText(m, "googleName", p.googleName);
    takeText(m, "country", p.country);
    takeText(m, "nickname", p.nickname);
    takeInt(m, "xp", p.xp);
    takeInt(m, "energy", p.energy);
    takeInt(m, "maxEnergy", p.maxEnergy);
    takeInt(m, "coin", p.coin);
    takeInt(m, "gem", p.gem);
    if (const json* k = m.find("knives")) {
        const Members knives(*k, m.name("knives") + ".");
        // The knives are collected in a separate map that then replaces the old one: a body with
        // {"3": 20} leaves the player with knife 3 only, and {} removes all of them.
        std::map<std::int32_t, std::int32_t> out;
        for (const auto& [key, uses] : k->items()) {
            // JSON object keys are strings, so the index has to be parsed from text and checked
            // here; the integer readers handle only values.
            const auto index = parseInt32(key);
            if (!index || *index < 0 || *index > 10)
                throw std::invalid_argument(m.name("knives") + " keys must be knife indexes 0..10");
            out[*index] = static_cast<std::int32_t>(readInteger(uses, knives.name(key.c_str()), 0, 999));
        }
        p.knives = std::move(out);
    }
    // Unlike the knives, quests are merged by position: an array of two entries sets the first two
    // kinds and leaves the others. More entries than p.quests has are refused, which keeps the
    // index below in range.
    if (const json* q = m.array("quests", p.quests.size())) {
        for (std::size_t i = 0; i < q->size(); ++i) {
            const std::string at = m.name("quests") + "[" + std::to_string(i) + "]";
            const json& e = readArray(q->at(i), at, 2);
            if (e.size() != 2) throw std::invalid_argument(at + " must be [step, progress]");
            p.quests[i] = {static_cast<std::int32_t>(readInteger(e[0], at + "[0]", 0, kMaxQuestStep)),
                           static_cast<std::int32_t>(readInteger(e[1], at + "[1]", 0, kInt32Max))};
        }
    }
    takeInt(m, "games", p.games);
    takeInt(m, "wins", p.wins);
    takeInt(m, "streak", p.streak);
    // Rank is the one player number that may be -1; the other integers here start at 0.
    takeInt(m, "rank", p.rank, -1);
    takeInt(m, "score", p.score);
    takeInt(m, "admob", p.admob);
    if (const auto fake = m.boolean("fake")) p.fake = *fake;
}

json toJson(const Config& c) {
    json quests = json::array();
    for (const auto& q : c.quests) quests.push_back(toJson(q));
    json offers = json::array();
    for (const auto& o : c.offers) offers.push_back(toJson(o));
    json bots = json::array();
    for (const auto& list : c.bots) {
        json a = json::array();
        for (const auto& b : list)
            a.push_back({{"nickname", text(b.nickname)}, {"xp", b.xp}, {"country", text(b.country)}});
        bots.push_back(a);
    }
    json ranks = json::array();
    for (const auto& r : c.rankFixed)
        ranks.push_back(
            {{"nickname", text(r.nickname)}, {"country", text(r.country)}, {"score", r.score}, {"d", r.d}});
    return {
        {"quests", quests},
        {"daily", pairsJson(c.daily)},
        {"energyPackRate", c.energyPackRate},
        {"coinPackRate", c.coinPackRate},
        {"offers", offers},
        {"bots", bots},
        {"rankFixed", ranks},
        {"texts",
         {{"ko", text(c.textKo)}, {"en", text(c.textEn)}, {"ja", text(c.textJa)}, {"ch", text(c.textCh)}}},
        {"notice",
         {{"linkYn", c.linkYn},
          {"linkUrl", text(c.linkUrl)},
          {"title", text(c.noticeTitle)},
          {"message", text(c.noticeMessage)}}},
        {"admob", c.admob},
        {"newPlayer", toJson(c.newPlayer)}};
}

// Tables such as quests, offers and daily are replaced whole, bots are replaced per channel, and
// texts, notice and newPlayer are merged member by member. A change to one quest therefore has to
// send the full quest list.
void mergeConfig(Config& c, const json& j, const std::string& where) {
    const Members m(j, where);
    // Calls read once per row with a Members whose prefix names the row, so an error says for
    // example "quests[3].goal". An absent array results in no calls at all.
    auto rowsOf = [&](const char* key, std::size_t max, auto&& read) {
        const json* a = m.array(key, max);
        if (!a) return;
        for (std::size_t i = 0; i < a->size(); ++i)
            read(Members(a->at(i), m.name(key) + "[" + std::to_string(i) + "]."));
    };
    // The presence test separates "no quests member" from "empty quests array". Without it an
    // absent member would also end in an empty table, because rowsOf simply adds no rows.
    if (m.has("quests")) {
        std::vector<QuestRow> rows;
        rowsOf("quests", kMaxTableRows, [&](const Members& q) {
            QuestRow r;
            takeInt(q, "kind", r.kind, 0, 3);
            takeInt(q, "step", r.step, 0, kMaxQuestStep);
            takeInt(q, "goal", r.goal);
            takeInt(q, "rewardType", r.rewardType, 2, 3);
            takeInt(q, "reward", r.reward);
            rows.push_back(r);
        });
        c.quests = std::move(rows);
    }
    if (const json* d = m.find("daily")) c.daily = dailyFrom(*d);
    takeInt(m, "energyPackRate", c.energyPackRate);
    takeInt(m, "coinPackRate", c.coinPackRate);
    if (m.has("offers")) {
        std::vector<Offer> offers;
        rowsOf("offers", kMaxTableRows, [&](const Members& o) { offers.push_back(offerFrom(o)); });
        c.offers = std::move(offers);
    }
    // The array index is the channel minus 1. A shorter array leaves the later channels alone, and
    // an empty inner list removes that channel's bots.
    if (const json* b = m.array("bots", c.bots.size())) {
        for (std::size_t ch = 0; ch < b->size(); ++ch) {
            const std::string at = m.name("bots") + "[" + std::to_string(ch) + "]";
            const json& list = readArray(b->at(ch), at, kMaxTableRows);
            std::vector<Bot> bots;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const Members bm(list[i], at + "[" + std::to_string(i) + "].");
                Bot bot;
                takeText(bm, "nickname", bot.nickname);
                takeInt(bm, "xp", bot.xp);
                takeText(bm, "country", bot.country);
                bots.push_back(bot);
            }
            c.bots[ch] = std::move(bots);
        }
    }
    if (m.has("rankFixed")) {
        std::vector<RankRow> rows;
        rowsOf("rankFixed", kMaxTableRows, [&](const Members& r) {
            RankRow row;
            takeText(r, "nickname", row.nickname);
            takeText(r, "country", row.country);
            takeInt(r, "score", row.score);
            takeInt(r, "d", row.d);
            rows.push_back(row);
        });
        c.rankFixed = std::move(rows);
    }
    if (m.has("texts")) {
        const Members t = m.object("texts");
        takeText(t, "ko", c.textKo, kTextBytes);
        takeText(t, "en", c.textEn, kTextBytes);
        takeText(t, "ja", c.textJa, kTextBytes);
        takeText(t, "ch", c.textCh, kTextBytes);
    }
    if (m.has("notice")) {
        const Members n = m.object("notice");
        takeInt(n, "linkYn", c.linkYn, 0, 1);
        takeText(n, "linkUrl", c.linkUrl, kTextBytes);
        takeText(n, "title", c.noticeTitle, kTextBytes);
        takeText(n, "message", c.noticeMessage, kTextBytes);
    }
    takeInt(m, "admob", c.admob);
    if (const json* np = m.find("newPlayer")) mergePlayer(c.newPlayer, *np, m.name("newPlayer") + ".");
}

// byDevice is left out because stateFromJson can rebuild it from the deviceToken of each player.
json toJson(const GameState& s) {
    json players = json::array();
    for (const auto& [token, p] : s.players) players.push_back(toJson(p));
    return {{"version", 1},         {"serial", s.serial},         {"clockOffset", s.clockOffset},
            {"botTurn", s.botTurn}, {"config", toJson(s.config)}, {"players", players}};
}

// Builds a new state from the file's members and throws on the first bad value, so the caller gets
// a complete state or none. Absent members keep the defaults of GameState.
GameState stateFromJson(const json& j) {
    GameState s;
    const Members m(j, "state.");
    if (const auto v = m.integer("serial", 0, kInt32Max)) s.serial = static_cast<std::int32_t>(*v);
    if (const auto v = m.integer("clockOffset", -kMaxClockOffsetSeconds, kMaxClockOffsetSeconds))
        s.clockOffset = *v;
    if (const json* turns = m.array("botTurn", s.botTurn.size())) {
        for (std::size_t i = 0; i < turns->size(); ++i)
            s.botTurn[i] = readUnsigned(turns->at(i), "state.botTurn[" + std::to_string(i) + "]");
    }
    if (const json* c = m.find("config")) mergeConfig(s.config, *c, "state.config.");
    // The number of players has no fixed limit, so the array is accepted at any size.
    if (const json* players = m.array("players", std::numeric_limits<std::size_t>::max())) {
        for (std::size_t i = 0; i < players->size(); ++i) {
            Player p;
            mergePlayer(p, players->at(i), "state.players[" + std::to_string(i) + "].");
            if (p.userToken.empty()) throw std::invalid_argument("a player without a user token");
            if (!p.deviceToken.empty()) s.byDevice[p.deviceToken] = p.userToken;
            // std::move is only a cast here: operator[] takes its key from p.userToken before the
            // assignment empties p. If two entries share a user token, the later one replaces the
            // earlier.
            s.players[p.userToken] = std::move(p);
        }
    }
    return s;
}

namespace {

std::string temporaryBeside(const std::string& path) {
    // The name stays in the same directory because rename works only within one file system. The
    // process id keeps two processes from writing to the same temporary file.
    return path + ".tmp." + std::to_string(::getpid());
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::string& content, std::string* error) {
    const std::string tmp = temporaryBeside(path);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot create " + tmp + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    // write may accept only part of the data, so the loop continues from done; an interruption by
    // a signal is simply tried again.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = "cannot write " + tmp + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        if (error) *error = "cannot flush " + tmp + ": " + std::strerror(errno);
        return false;
    }
    // The rename comes last, after the content has been flushed, and swaps the file in one step. A
    // reader finds either the complete old file or the complete new one under path.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot rename " + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

StateStore::StateStore(std::string path) : path_(std::move(path)) {}

StateStore::~StateStore() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

StateStore::OpenResult StateStore::open(std::string* error) {
    // An empty path means memory only: no lock, no file, and saveLocked returns early for the same
    // reason.
    if (path_.empty()) return OpenResult::Ok;
    auto failed = [&](OpenResult result, const std::string& why) {
        if (error) *error = why;
        return result;
    };
    // The lock is on a separate file because each save renames a new file over the state file; a
    // lock on that file would stay with the replaced one.
    const std::string lockPath = path_ + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed(OpenResult::NotWritable,
                      "cannot write beside the state file " + path_ + ": " + std::strerror(errno));
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to this open
    // descriptor, so a second store on the same path is refused even within one process. It lasts
    // until the destructor closes lockFd_.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close(), which may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return failed(OpenResult::InUse, "the state file " + path_ + " is in use by another devserver");
        return failed(OpenResult::NotWritable, "cannot lock " + lockPath + ": " + std::strerror(err));
    }
    lockFd_ = fd;

    // The saves need a temporary file beside the state file: try one now rather than at the first
    // change (or at the stop).
    const std::string probe = temporaryBeside(path_);
    const int pfd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (pfd < 0)
        return failed(OpenResult::NotWritable,
                      "cannot write beside the state file " + path_ + ": " + std::strerror(errno));
    ::close(pfd);
    ::unlink(probe.c_str());

    std::string text;
    const int rfd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a missing file is fine. Any other failure to open leaves readOk false, skips the loop
    // and is reported below.
    if (rfd < 0 && errno == ENOENT) return OpenResult::Ok;  // no file yet: written on the first change
    bool readOk = rfd >= 0;
    for (char buf[65536]; readOk;) {
        const ssize_t n = ::read(rfd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 is the end of the file and counts as success; a negative one is an
            // error.
            readOk = n == 0;
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    const int readErrno = errno;
    if (rfd >= 0) ::close(rfd);
    if (!readOk)
        return failed(OpenResult::Unreadable,
                      "cannot read the state file " + path_ + ": " + std::strerror(readErrno));
    try {
        // The file is parsed into a local object before the mutex is taken, so a damaged file
        // leaves state_ as it was. An existing but empty file is refused too, since empty text is
        // not valid JSON.
        GameState loaded = stateFromJson(json::parse(text));
        std::lock_guard lock(mutex_);
        state_ = std::move(loaded);
        return OpenResult::Ok;
    } catch (const std::exception& e) {
        return failed(OpenResult::Unreadable, "cannot read the state file " + path_ + ": " + e.what());
    }
}

// The caller must already hold mutex_, because this reads state_ and sets saveError_, which
// lastSaveError() reads under the same mutex. A failed write is recorded instead of thrown, so the
// change stays in memory. The recorded text also stays after a later save succeeds.
void StateStore::saveLocked() {
    if (path_.empty()) return;
    std::string error;
    if (!writeFileAtomically(path_, toJson(state_).dump(1), &error)) saveError_ = error;
}

std::string StateStore::lastSaveError() const {
    std::lock_guard lock(mutex_);
    return saveError_;
}

}  // namespace devserver
