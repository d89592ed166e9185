// The devserver's model of the operator's back end: players, global tables and the server clock.
// Plain data; the web API and the control surface change it under one lock (StateStore).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace devserver {

struct QuestProgress {
    std::int32_t step = 0;
    std::int32_t progress = 0;

    bool operator==(const QuestProgress&) const = default;
};

struct Player {
    std::string userToken;
    std::string deviceToken;
    std::string googleId;
    std::string googleName;
    std::string country;
    std::string nickname;
    std::int32_t xp = 0;
    std::int32_t energy = 10;
    std::int32_t maxEnergy = 10;
    std::int32_t coin = 5000;
    std::int32_t gem = 20;
    std::map<std::int32_t, std::int32_t> knives{{0, 999}};  // knife index -> uses (999 unlimited)
    std::array<QuestProgress, 7> quests{};                  // entries 1..4 are quest kinds 0..3
    std::int32_t games = 0;
    std::int32_t wins = 0;
    std::int32_t streak = 0;
    std::int32_t rank = -1;  // -1: worked out from the rankings
    std::int32_t score = 0;
    std::int32_t admob = 0;
    bool fake = false;  // a scripted peer known only to the tests

    bool operator==(const Player&) const = default;
};

struct QuestRow {
    std::int32_t kind = 0;  // 0 shop, 1 battles, 2 levels, 3 advertising videos
    std::int32_t step = 0;  // table index
    std::int32_t goal = 1;
    std::int32_t rewardType = 2;  // 2 coins, 3 gems
    std::int32_t reward = 0;

    bool operator==(const QuestRow&) const = default;
};

struct Pair {
    std::int32_t first = 0;
    std::int32_t second = 0;

    bool operator==(const Pair&) const = default;
};

struct Bot {
    std::string nickname;
    std::int32_t xp = 0;
    std::string country;

    bool operator==(const Bot&) const = default;
};

struct Offer {
    std::int32_t index = 0;
    std::int32_t item1Type = 1, item1Value = 0;
    std::int32_t item2Type = 2, item2Value = 0;
    std::int32_t item3Type = 0, item3Value = 0;
    std::int32_t totalPrice = 0;
    std::int32_t salePer = 0;

    bool operator==(const Offer&) const = default;
};

struct RankRow {
    std::string nickname;
    std::string country;  // empty: shown with the requester's country
    std::int32_t score = 0;
    std::int32_t d = 0;

    bool operator==(const RankRow&) const = default;
};

struct Config {
    std::vector<QuestRow> quests;
    std::vector<Pair> daily;  // day 1 first: {type 1 gems / 2 coins / 3 energy, amount}
    std::int32_t energyPackRate = 20;
    std::int32_t coinPackRate = 5000;
    std::vector<Offer> offers;
    std::array<std::vector<Bot>, 10> bots;
    std::vector<RankRow> rankFixed;
    std::string textKo = "KO", textEn = "Energy is full", textJa = "JA", textCh = "CH";
    std::int32_t linkYn = 0;
    std::string linkUrl, noticeTitle, noticeMessage;
    std::int32_t admob = 0;  // ADMOB of new players
    Player newPlayer;        // balances a new registration starts with

    bool operator==(const Config&) const = default;
};

Config defaultConfig();

struct GameState {
    Config config = defaultConfig();
    std::map<std::string, Player> players;        // by user token
    std::map<std::string, std::string> byDevice;  // device token -> user token
    std::int32_t serial = 0;
    std::int64_t clockOffset = 0;  // seconds added to real time
    std::array<std::size_t, 10> botTurn{};

    bool operator==(const GameState&) const = default;
};

// Knife catalogue of the shop (index 0..10).
struct KnifeInfo {
    std::int32_t price;
    std::int32_t currency;  // 1 gems, 2 coins
    std::int32_t usesPerBuy;
    std::int32_t levelNeeded;
};
const KnifeInfo* knifeInfo(std::int32_t index);

// Battle pots of channels 1..10 (the fee is half); practice costs 1 energy (1..5) or 2 (6..10).
std::int32_t battlePot(std::int32_t channel);
std::int32_t practiceCost(std::int32_t channel);

// Level 1..99 (100 never occurs) for an amount of experience, on the game's own curve.
std::int32_t levelForXp(std::int64_t xp);
std::int32_t xpForLevel(std::int32_t level);  // experience where the level starts

std::string formatPairs(const std::vector<Pair>& pairs);

// Server clock: real time plus the offset, as local date "yyyymmdd" and time "hhmmss".
std::time_t serverNow(const GameState& state);
std::string serverDate(const GameState& state);
std::string serverTime(const GameState& state);

// Limits of the tables a test (or the state file) may set.
constexpr std::size_t kMaxTableRows = 1000;  // quest rows, offers, bots per channel, fixed ranks
constexpr std::size_t kMaxDailyRewards = 100;
constexpr std::int32_t kMaxQuestStep = 10000;
// Seconds from 1970 to the end of 9999: the clock never leaves four-digit years.
constexpr std::int64_t kLatestServerTime = 253402300799;
constexpr std::int64_t kMaxClockOffsetSeconds = kLatestServerTime;

// JSON for the state file and the control surface. The merge functions take only the members
// present; a value of the wrong type or outside its range (see README) throws
// std::invalid_argument naming it (`where` prefixes the names), and the target may then be
// half-merged, so callers merge into a copy.
nlohmann::json toJson(const Player& p);
void mergePlayer(Player& p, const nlohmann::json& j, const std::string& where = {});
nlohmann::json toJson(const Config& c);
void mergeConfig(Config& c, const nlohmann::json& j, const std::string& where = {});
nlohmann::json toJson(const GameState& s);
GameState stateFromJson(const nlohmann::json& j);

// The state behind one lock, saved to a file after every change when a path is set.
class StateStore {
  public:
    explicit StateStore(std::string path = {});
    ~StateStore();  // releases the state file's lock
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    enum class OpenResult { Ok, InUse, NotWritable, Unreadable };
    // Takes the state file for this store: locks "<path>.lock" (an advisory lock held until the
    // store is destroyed, so a second devserver on the same file stops at once), checks that a
    // file can be written beside it (the saves write a temporary file there and rename it), and
    // loads the file when it exists. Without a path there is nothing to take: Ok.
    OpenResult open(std::string* error);

    template <typename F>
    auto read(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(state_);
    }
    // f changes the state; it is saved afterwards (when f returns true, for the bool form).
    template <typename F>
    auto change(F&& f) {
        std::lock_guard lock(mutex_);
        if constexpr (std::is_same_v<decltype(f(state_)), void>) {
            f(state_);
            saveLocked();
        } else {
            auto result = f(state_);
            saveLocked();
            return result;
        }
    }

    const std::string& path() const { return path_; }
    std::string lastSaveError() const;

  private:
    void saveLocked();

    std::string path_;
    int lockFd_ = -1;
    mutable std::mutex mutex_;
    GameState state_;
    std::string saveError_;
};

// Writes the whole text to a temporary file beside path ("<path>.tmp.<pid>", so two processes
// never share one), flushes it and renames it over path, so that path always holds a complete
// file.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string* error);

}  // namespace devserver
