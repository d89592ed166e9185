/*
 * Answers the game's web requests from the stored game state and lets a test script bend the
 * answers. WebApi::handle decodes a body into fields, asks WebFaults for a matching fault, and
 * lets handleEndpoint build a RESPONSE document, which goes out as base64. State is read or
 * altered inside store_ callbacks, and purchases, fees and battle results go through applyProc,
 * which edits a copy of the player and commits it at the end. WebFaults guards its fault list,
 * held requests and stop flag with one mutex, and one condition variable wakes every waiter. Each
 * outcome that handle returns is journalled first.
 */
#include "WebApi.h"

#include <algorithm>
#include <limits>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "ControlInput.h"

namespace devserver {

using nlohmann::json;

namespace {

// Doubles as the list of known endpoints and as the key list of each one. The order of the keys
// matters: handle compares it with the order in the request, while handleEndpoint only checks that
// the same keys are there. A new endpoint needs a row here and a branch in handleEndpoint.
const std::map<std::string, std::vector<std::string>>& endpointKeys() {
    static const std::map<std::string, std::vector<std::string>> keys = {
        {"device.php", {"DEVICE_TOKEN", "GOOGLE_ID", "GOOGLE_NAME", "COUNTRY_CODE", "APP_TARGET"}},
        {"get_user_info.php", {"USER_TOKEN", "APP_TARGET"}},
        {"get_my_info.php", {"USER_TOKEN", "APP_TARGET"}},
        {"get_bot_info.php", {"USER_CHANNEL", "APP_TARGET"}},
        {"proc.php", {"DEVICE_TOKEN", "PROC_TYPE", "PROC_VALUE", "PROC_VALUE2", "PROC_STATE", "USER_ID"}},
        {"rank2.php", {"DEVICE_TOKEN", "GIGAN", "COUNTRY"}},
        {"get_special_list.php", {}},
    };
    return keys;
}

// The value passes through c_str, so it ends at its first zero byte. Markup characters are escaped
// when the document is saved.
void add(pugi::xml_node parent, const char* name, const std::string& value) {
    parent.append_child(name).text().set(value.c_str());
}

// Takes the int32 fields as well, by widening, so numbers and strings can be added with the same
// call.
void add(pugi::xml_node parent, const char* name, std::int64_t value) {
    add(parent, name, std::to_string(value));
}

// Callers do the sum in 64 bits and narrow it here: 2147483600 + 100 comes back as 2147483647 with
// a note instead of wrapping.
std::int32_t clamp32(std::int64_t v, std::vector<std::string>& notes, const char* what) {
    if (v > std::numeric_limits<std::int32_t>::max()) {
        notes.push_back(std::string(what) + " capped at the int32 maximum");
        return std::numeric_limits<std::int32_t>::max();
    }
    if (v < std::numeric_limits<std::int32_t>::min()) {
        notes.push_back(std::string(what) + " capped at the int32 minimum");
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(v);
}

// Adds a signed amount; false when it would take the balance below zero.
bool changeBalance(std::int32_t& balance, std::int64_t delta, std::vector<std::string>& notes,
                   const char* what) {
    // A balance may reach exactly zero: with 50 coins a delta of -50 passes, with 30 it is refused
    // and nothing is written. The 64-bit delta lets even the lowest int32 be negated.
    if (delta < 0 && balance < -delta) return false;
    balance = clamp32(static_cast<std::int64_t>(balance) + delta, notes, what);
    return true;
}

// A null result means that the kind has no such step, which is also how a finished quest line
// shows up. The pointer refers into the config, so it lasts only as long as c.quests is left
// alone.
const QuestRow* questRow(const Config& c, std::int32_t kind, std::int32_t step) {
    for (const auto& q : c.quests)
        if (q.kind == kind && q.step == step) return &q;
    return nullptr;
}

// Progress of a kind: shop purchases stop at the goal (the claim needs progress == goal).
void questCount(const Config& c, Player& p, std::int32_t kind) {
    // Slots are shifted by one against the kinds: kind 0 sits in quests[1], kind 3 in quests[4].
    QuestProgress& q = p.quests[static_cast<std::size_t>(kind + 1)];
    const QuestRow* row = questRow(c, kind, q.step);
    if (!row) return;  // finished, or no such step
    if (kind == 0) {
        // Running past the goal would make the equality test of the claim fail, so further
        // purchases are dropped until the step is claimed.
        if (q.progress < row->goal) ++q.progress;
    } else if (q.progress < std::numeric_limits<std::int32_t>::max()) {
        ++q.progress;
    }
}

// The value 999 is sticky: once bought or owned it stays, and applyProc does not count it down.
// Ordinary uses add up but stop at 998, so 990 + 50 gives 998 and can't turn into 999 by accident.
void addKnifeUses(Player& p, std::int32_t index, std::int32_t uses) {
    auto it = p.knives.find(index);
    if (uses == 999 || (it != p.knives.end() && it->second == 999)) {
        p.knives[index] = 999;
        return;
    }
    // A negative stored count is taken as zero, so new uses aren't eaten by it.
    const std::int64_t now = it == p.knives.end() ? 0 : std::max<std::int32_t>(it->second, 0);
    p.knives[index] = static_cast<std::int32_t>(std::min<std::int64_t>(now + uses, 998));
}

// Types other than 1 and 2 are paid as gems. The result of changeBalance is not looked at, so a
// negative amount larger than the balance leaves the balance as it was.
void creditOfferItem(Player& p, std::int32_t type, std::int32_t value, std::vector<std::string>& notes) {
    if (type == 1)
        changeBalance(p.energy, value, notes, "energy");
    else if (type == 2)
        changeBalance(p.coin, value, notes, "coins");
    else
        changeBalance(p.gem, value, notes, "gems");
}

// Counters stop at the int32 maximum (a test may start them anywhere in range).
void countUp(std::int32_t& n) {
    if (n < std::numeric_limits<std::int32_t>::max()) ++n;
}

// A win gives 100 xp and lengthens the streak, a loss gives 50 and resets it. The score is a copy
// of the win count, so the rank lists order players by wins. Since xp changes here, the caller has
// to run refreshLevelQuest afterwards.
void battleEnd(const Config& c, Player& p, bool won) {
    countUp(p.games);
    if (won) {
        countUp(p.wins);
        countUp(p.streak);
    } else {
        p.streak = 0;
    }
    p.xp = static_cast<std::int32_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(p.xp) + (won ? 100 : 50), std::numeric_limits<std::int32_t>::max()));
    p.score = p.wins;
    questCount(c, p, 1);
}

// Only knives 0 to 10 are reported; other indexes may exist in the player's map but are left out
// of the reply.
std::string knifePairs(const Player& p) {
    std::vector<Pair> pairs;
    for (const auto& [k, u] : p.knives)
        if (k >= 0 && k <= 10) pairs.push_back({k, u});
    return formatPairs(pairs);
}

// Every slot is written, in slot order, as step and progress, so the position in the list tells
// which quest a pair belongs to.
std::string questPairs(const Player& p) {
    std::vector<Pair> pairs;
    for (const auto& q : p.quests) pairs.push_back({q.step, q.progress});
    return formatPairs(pairs);
}

// Sent for refused transactions too, so the reply shows the balances as stored. USER_LEVEL carries
// the xp, not the level worked out from it.
void addProcState(pugi::xml_node r, const Player& p) {
    add(r, "USER_ENERGY", p.energy);
    add(r, "USER_ID", p.nickname);
    add(r, "USER_GEM", p.gem);
    add(r, "USER_COIN", p.coin);
    add(r, "USER_LEVEL", p.xp);
    add(r, "USER_ITEM", questPairs(p));
    add(r, "USER_KNIFE", knifePairs(p));
}

// A fixed entry from the config has an empty token; a player's entry has the user token, by which
// placeOf finds it.
struct RankEntry {
    std::string nickname, country, token;
    std::int32_t score, d;
};

std::vector<RankEntry> rankList(const GameState& s, const std::string& requesterCountry, bool national) {
    std::vector<RankEntry> list;
    for (const auto& [token, p] : s.players) {
        // Players marked fake are left out here, so placeOf gives -1 for them.
        if (p.fake) continue;
        if (national && p.country != requesterCountry) continue;
        list.push_back({p.nickname, p.country, token, p.score, p.games});
    }
    for (const auto& r : s.config.rankFixed) {
        // A fixed entry without a country takes the requester's, so it turns up in the national
        // list whatever country is asked for.
        const std::string country = r.country.empty() ? requesterCountry : r.country;
        if (national && country != requesterCountry) continue;
        list.push_back({r.nickname, country, "", r.score, r.d});
    }
    // A stable sort keeps the order of insertion among equal scores, so with 10 points each a
    // player stands before a fixed entry.
    std::stable_sort(list.begin(), list.end(),
                     [](const RankEntry& a, const RankEntry& b) { return a.score > b.score; });
    return list;
}

// Places count from 1 over the whole list, also beyond the rows that addRankList sends. The result
// is -1 when the token isn't in the list, for instance in a national list of another country.
std::int32_t placeOf(const std::vector<RankEntry>& list, const std::string& token) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].token == token) return static_cast<std::int32_t>(i + 1);
    return -1;
}

void addRankList(pugi::xml_node r, const char* name, const std::vector<RankEntry>& list) {
    pugi::xml_node l = r.append_child(name);
    // The reply carries the first 100 rows at most; a player at place 140 still gets that number
    // from placeOf.
    const std::size_t n = std::min<std::size_t>(list.size(), 100);
    for (std::size_t i = 0; i < n; ++i) {
        pugi::xml_node d = l.append_child("DATA");
        add(d, "A", static_cast<std::int64_t>(i + 1));
        add(d, "B", list[i].nickname);
        add(d, "C", list[i].country);
        add(d, "D", list[i].d);
        add(d, "E", list[i].score);
    }
}

// The element ops of an "elements" fault, on the document under RESPONSE.
void applyOps(pugi::xml_document& doc, const json& ops) {
    pugi::xml_node root = doc.child("RESPONSE");
    for (const auto& op : ops) {
        const std::string kind = op.value("op", "");
        const std::string path = op.value("path", "");
        pugi::xml_node parent = root;
        std::string last;
        std::stringstream segments(path);
        std::vector<std::string> parts;
        // Empty segments are dropped, so "/LIST/DATA" and "LIST//DATA" mean the same as
        // "LIST/DATA".
        for (std::string part; std::getline(segments, part, '/');)
            if (!part.empty()) parts.push_back(part);
        if (kind == "append") {
            // For append the whole path names the parent, and an empty path means RESPONSE itself.
            // A missing step yields a null node, whose children are null as well, so the check
            // after the loop is enough.
            for (const auto& part : parts) parent = parent.child(part.c_str());
            if (!parent) continue;
            const std::string xml = op.value("xml", "");
            parent.append_buffer(xml.data(), xml.size());
            continue;
        }
        if (parts.empty()) continue;
        // For set and remove the last segment is the target, so the walk stops one short of it.
        // Each step takes the first child of that name: "LIST/DATA/A" reaches A in the first DATA
        // only.
        for (std::size_t i = 0; i + 1 < parts.size() && parent; ++i) parent = parent.child(parts[i].c_str());
        if (!parent) continue;
        const char* name = parts.back().c_str();
        if (kind == "remove") {
            const bool all = op.value("all", false);
            // The child is looked up afresh on each pass because the previous one has been
            // destroyed. With "all" the loop ends when no child of that name is left.
            while (pugi::xml_node n = parent.child(name)) {
                parent.remove_child(n);
                if (!all) break;
            }
        } else if (kind == "set") {
            pugi::xml_node n = parent.child(name);
            if (!n) n = parent.append_child(name);
            // WebFault::fromJson stored this text through toLenientUtf8; the counterpart is
            // applied before it goes into the document.
            const std::string text = fromLenientUtf8(op.value("text", ""));
            // Nested elements go as well as text, so the element ends up with a single text node.
            n.remove_children();
            n.append_child(pugi::node_pcdata).set_value(text.c_str());
        }
    }
}

// Raw format adds no line breaks or indentation, and there is no XML declaration, so the output
// starts with the RESPONSE element.
std::string serialize(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// Request bytes can be anything, but the json library throws when it dumps a string that is not
// valid UTF-8. Text from outside goes through here before it enters the journal entry.
json safeJson(const std::string& bytes) {
    return toLenientUtf8(bytes);
}

}  // namespace

// ---- faults -------------------------------------------------------------------------------------

WebFault WebFault::fromJson(const json& j) {
    // Checks a fault description once, when it is handed in, so that handle and applyOps can work
    // with it unchecked. The id is not read here; WebFaults::add gives it out.
    const Members m(j);
    WebFault f;
    f.endpoint = m.text("endpoint", kNameBytes, "");
    if (f.endpoint.empty())
        throw std::invalid_argument("a fault needs an \"endpoint\" (a file name or \"*\")");
    if (f.endpoint != "*" && !WebApi::isEndpoint(f.endpoint))
        throw std::invalid_argument("unknown endpoint \"" + f.endpoint + "\"");
    if (const auto v = m.integer("procState", kInt32Min, kInt32Max))
        f.procState = static_cast<std::int32_t>(*v);
    if (const auto v = m.integer("procType", kInt32Min, kInt32Max))
        f.procType = static_cast<std::int32_t>(*v);
    f.sticky = m.boolean("sticky", false);
    // A one-shot fault needs a count of at least 1 and gets 1 by default. A sticky one may have 0,
    // since take does not look at the count then.
    f.remaining = static_cast<int>(m.integer("times", f.sticky ? 0 : 1, kMaxTimes, 1));
    f.kind = m.text("kind", kNameBytes, "");
    static const std::set<std::string> kinds = {"result", "status",   "empty", "body",    "delay",
                                                "hold",   "noanswer", "close", "elements"};
    // A missing kind arrives as an empty string, which isn't in the set, so it is rejected here
    // too.
    if (!kinds.count(f.kind)) throw std::invalid_argument("unknown fault kind \"" + f.kind + "\"");
    f.result = m.text("result", kNameBytes, "101");
    f.withState = m.boolean("withState", true);
    f.status = static_cast<int>(m.integer("status", 100, 599, 500));
    f.delayMs = static_cast<int>(m.integer("delayMs", 0, kMaxDelayMs, 0));
    // The first of bodyHex, xml and body that is present wins. Only xml is base64 encoded, which
    // gives it the form of a normal reply; the other two are sent just as given.
    if (const auto hex = m.text("bodyHex", 2 * kMaxFaultBodyBytes)) {
        auto bytes = hexDecode(*hex);
        if (!bytes) throw std::invalid_argument("bodyHex is not hexadecimal");
        f.body = *bytes;
    } else if (const auto xml = m.text("xml", kMaxFaultBodyBytes)) {
        f.body = base64Encode(*xml);
    } else {
        f.body = m.text("body", kMaxFaultBodyBytes, "");
    }
    f.ops = json::array();
    if (const json* ops = m.array("ops", kMaxFaultOps)) {
        for (std::size_t i = 0; i < ops->size(); ++i) {
            // The prefix carries the index, so the message for a bad third operation names
            // "ops[2].op".
            const Members op(ops->at(i), "ops[" + std::to_string(i) + "].");
            const std::string kind = op.text("op", kNameBytes, "");
            if (kind != "set" && kind != "remove" && kind != "append")
                throw std::invalid_argument(op.name("op") + " must be set, remove or append");
            // Each operation is rebuilt from the known members, so nothing else from the input is
            // kept. Text, xml and all are copied only when given; applyOps supplies defaults for
            // the rest.
            json out = {{"op", kind}, {"path", toLenientUtf8(op.text("path", kNameBytes, ""))}};
            if (const auto text = op.text("text", kTextBytes)) out["text"] = toLenientUtf8(*text);
            if (const auto xml = op.text("xml", kMaxFaultBodyBytes)) out["xml"] = toLenientUtf8(*xml);
            if (const auto all = op.boolean("all")) out["all"] = *all;
            f.ops.push_back(std::move(out));
        }
    }
    return f;
}

json WebFault::toJson() const {
    // The count shown is what is left, not what was first asked for. The body is given as hex
    // since it may hold bytes that are no valid text, and a body made from xml shows its base64
    // form.
    json j = {{"id", id},         {"endpoint", endpoint},       {"kind", kind},     {"times", remaining},
              {"sticky", sticky}, {"delayMs", delayMs},         {"result", result}, {"withState", withState},
              {"status", status}, {"bodyHex", hexEncode(body)}, {"ops", ops}};
    // The filters appear only when set; without them a fault matches any state or type.
    if (procState) j["procState"] = *procState;
    if (procType) j["procType"] = *procType;
    return j;
}

// Faults and held requests draw from the same counter, so an id names one or the other, not both.
// The order of adding is also the order in which take tries them.
std::uint64_t WebFaults::add(WebFault fault) {
    std::lock_guard lock(mutex_);
    fault.id = nextId_++;
    faults_.push_back(std::move(fault));
    return faults_.back().id;
}

// Returns a copy of the first fault that fits and uses up one of its turns. With times 2, the
// first hit leaves 1 and the second takes it to 0 and removes the fault.
std::optional<WebFault> WebFaults::take(const std::string& endpoint, const JsonFields& fields) {
    std::lock_guard lock(mutex_);
    // A field that is absent or not a number gives an empty optional, which differs from any set
    // filter, so such a request doesn't match a filtered fault.
    auto number = [&](const char* key) -> std::optional<std::int32_t> {
        const auto it = fields.find(key);
        return it == fields.end() ? std::nullopt : parseInt32(it->second);
    };
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->endpoint != "*" && it->endpoint != endpoint) continue;
        if (it->procState && number("PROC_STATE") != it->procState) continue;
        if (it->procType && number("PROC_TYPE") != it->procType) continue;
        // The copy has to be taken before the erase, which destroys the entry the iterator points
        // to.
        WebFault hit = *it;
        if (!it->sticky && --it->remaining <= 0) faults_.erase(it);
        return hit;
    }
    return std::nullopt;
}

// Drops the waiting faults only. Requests already held stay held until release, shutdown or their
// time limit.
void WebFaults::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

json WebFaults::list() const {
    std::lock_guard lock(mutex_);
    json a = json::array();
    for (const auto& f : faults_) a.push_back(f.toJson());
    return a;
}

// Registers a request so that held can list it and release can find it. The caller must follow
// with waitHold and then endHold, under the same id.
std::uint64_t WebFaults::beginHold(json info) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextId_++;
    info["id"] = id;
    holds_[id] = {std::move(info), false};
    return id;
}

bool WebFaults::waitHold(std::uint64_t id, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The shared condition variable also wakes for other holds, so the predicate checks this
    // hold's own flag. It looks the hold up by id, so the entry must stay in the map until the
    // wait is over.
    wake_.wait_for(lock, limit, [&] { return stopping_ || holds_[id].released; });
    // False means shutdown. Running out of time gives true, just like a release, so the caller
    // then goes on to answer.
    return !stopping_;
}

void WebFaults::endHold(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    holds_.erase(id);
}

// Id 0 stands for every hold. Returns how many were newly released, so a second call for the same
// id gives 0. The entries stay in the map, because the waiting thread still reads its flag and
// removes the entry itself through endHold.
int WebFaults::release(std::uint64_t id) {
    int n = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto& [key, hold] : holds_) {
            if ((id == 0 || key == id) && !hold.released) {
                hold.released = true;
                ++n;
            }
        }
    }
    // All waiters share one condition variable, so each must be woken to check its own flag. The
    // lock is given up first, so they need not wait for it on waking.
    wake_.notify_all();
    return n;
}

json WebFaults::held() const {
    std::lock_guard lock(mutex_);
    json a = json::array();
    // A released hold may linger until its thread calls endHold; it is no longer reported.
    for (const auto& [id, hold] : holds_)
        if (!hold.released) a.push_back(hold.info);
    return a;
}

// Only shutdown cuts the delay short: the wake-up from a release fails the predicate and the wait
// goes on. False tells the caller that the server is stopping.
bool WebFaults::sleep(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, duration, [&] { return stopping_; });
    return !stopping_;
}

void WebFaults::shutdown() {
    {
        // Setting the flag under the mutex keeps a waiter from missing it between testing its
        // predicate and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

// ---- transactions -------------------------------------------------------------------------------

void refreshLevelQuest(Player& player) {
    // Slot 3 belongs to quest kind 2, whose progress isn't counted but derived from the xp. It has
    // to be run again after each change of xp.
    player.quests[3].progress = levelForXp(player.xp);
}

// Runs in two stages: the type moves money or goods, then the state records what the request was
// for. Quest claims are settled before both. Code 102 answers a request with an unusable number,
// 101 one that the player can't afford or hasn't earned. Amounts that merely differ from the
// tables are carried out and noted.
ProcResult applyProc(const Config& config, Player& player, const ProcRequest& rq) {
    ProcResult out;
    Player p = player;  // a refusal leaves the player as it was
    auto& notes = out.notes;
    // Returning through here drops the working copy, including amounts already taken from it,
    // while the notes gathered so far are kept.
    auto refuse = [&](const char* code, std::string why) {
        out.code = code;
        notes.push_back(std::move(why));
        return out;
    };
    const std::int32_t v = rq.value;

    if (rq.state == 19) {  // quest claim: the table pays, not the request's amount
        if (rq.value2 < 1 || rq.value2 > 4)
            return refuse("102", "quest number " + std::to_string(rq.value2) + " is not 1..4");
        // The request counts quests from 1, the table from 0: quest 1 is kind 0, whose progress
        // sits in slot 1.
        const std::int32_t kind = rq.value2 - 1;
        QuestProgress& q = p.quests[static_cast<std::size_t>(kind + 1)];
        const QuestRow* row = questRow(config, kind, q.step);
        if (!row)
            return refuse("101",
                          "quest kind " + std::to_string(kind) + " has no step " + std::to_string(q.step));
        // Purchases are counted up to the goal and no further, so equality is right for kind 0.
        // The other kinds keep growing and may be past it: 7 wins or losses satisfy a goal of 5.
        const bool met = kind == 0 ? q.progress == row->goal : q.progress >= row->goal;
        if (!met) return refuse("101", "quest kind " + std::to_string(kind) + " goal not met");
        // Reward type 2 is coins, which a request moves with type 3, and 3 is gems, moved with
        // type 7. The comparison only leads to a note.
        const std::int32_t expectType = row->rewardType == 2 ? 3 : row->rewardType == 3 ? 7 : 0;
        if (rq.type != expectType || v != row->reward)
            notes.push_back("quest claim sent type " + std::to_string(rq.type) + " value " +
                            std::to_string(v) + ", the table pays " + std::to_string(row->reward) +
                            " (reward type " + std::to_string(row->rewardType) + ")");
        if (row->rewardType == 2)
            changeBalance(p.coin, row->reward, notes, "coins");
        else if (row->rewardType == 3)
            changeBalance(p.gem, row->reward, notes, "gems");
        // Other reward types pay nothing, but the step still advances.
        countUp(q.step);
        // Purchases start from zero for the next step. The other kinds keep their total, so after
        // a goal of 5, a goal of 10 needs five more.
        if (kind == 0) q.progress = 0;
        refreshLevelQuest(p);
        player = p;
        return out;
    }

    switch (rq.type) {
        case 1:
        case 2: {
            // The price is subtracted from the gems below, so a negative one would add to them.
            if (v <= 0) return refuse("102", "pack price " + std::to_string(v) + " is not positive");
            if (p.gem < v) return refuse("101", "not enough gems");
            p.gem -= v;
            if (rq.type == 1) {
                static const std::set<std::int32_t> prices = {5, 3, 2, 1};
                if (!prices.count(v)) notes.push_back("no energy pack costs " + std::to_string(v) + " gems");
                // The pack size follows from the price: 5 gems at a rate of 10 give 50 energy. The
                // product is taken in 64 bits and capped by changeBalance.
                changeBalance(p.energy, static_cast<std::int64_t>(v) * config.energyPackRate, notes,
                              "energy");
            } else {
                static const std::set<std::int32_t> prices = {200, 100, 50, 30, 10, 2};
                if (!prices.count(v)) notes.push_back("no coin pack costs " + std::to_string(v) + " gems");
                changeBalance(p.coin, static_cast<std::int64_t>(v) * config.coinPackRate, notes, "coins");
            }
            // Reached by both packs, and only after payment, so refused purchases don't advance
            // the quest.
            questCount(config, p, 0);
            break;
        }
        case 3:
            // The value is signed, so the same type serves fees and payouts: -100 takes coins, 200
            // adds them. The energy and gem cases work alike.
            if (!changeBalance(p.coin, v, notes, "coins")) return refuse("101", "not enough coins");
            break;
        case 4:
            if (!changeBalance(p.energy, v, notes, "energy")) return refuse("101", "not enough energy");
            break;
        case 7:
            if (!changeBalance(p.gem, v, notes, "gems")) return refuse("101", "not enough gems");
            // Among the plain balance changes only gems with state 7 count as a purchase.
            if (rq.state == 7) questCount(config, p, 0);
            break;
        case 6:
            // A rename moves no balance, and the value of the request is not used.
            p.nickname = rq.userId;
            break;
        case 16:
        case 17: {
            const KnifeInfo* k = knifeInfo(rq.value2);
            // Knife 0 is refused even if the catalogue has an entry for it.
            if (!k || rq.value2 == 0)
                return refuse("102", "knife " + std::to_string(rq.value2) + " is not for sale");
            if (v < 0) return refuse("102", "knife price " + std::to_string(v) + " is negative");
            // Type 16 pays with gems, 17 with coins. The request's choice decides which balance is
            // charged, even where the catalogue names another currency.
            const bool gems = rq.type == 16;
            if ((gems ? p.gem : p.coin) < v)
                return refuse("101", gems ? "not enough gems" : "not enough coins");
            if (v != k->price || (gems ? 1 : 2) != k->currency)
                notes.push_back("knife " + std::to_string(rq.value2) + " costs " + std::to_string(k->price) +
                                (k->currency == 1 ? " gems" : " coins") + ", the request paid " +
                                std::to_string(v) + (gems ? " gems" : " coins"));
            // Too low a level is noted, and the purchase goes through.
            if (levelForXp(p.xp) < k->levelNeeded)
                notes.push_back("knife " + std::to_string(rq.value2) + " needs level " +
                                std::to_string(k->levelNeeded));
            (gems ? p.gem : p.coin) -= v;
            addKnifeUses(p, rq.value2, k->usesPerBuy);
            questCount(config, p, 0);
            break;
        }
        case 18: {
            // For offers the value is the INDEX of the offer, not an amount. The contents come
            // from the config, and TOTAL_PRICE is not taken from a balance here.
            const auto it = std::find_if(config.offers.begin(), config.offers.end(),
                                         [&](const Offer& o) { return o.index == v; });
            if (it == config.offers.end()) return refuse("102", "no offer with INDEX " + std::to_string(v));
            creditOfferItem(p, it->item1Type, it->item1Value, notes);
            creditOfferItem(p, it->item2Type, it->item2Value, notes);
            // The third item is a knife: its type is the knife index and its value the uses to
            // add. An index outside 0 to 10 is noted, while the first two items are still
            // credited.
            if (it->item3Type >= 0 && it->item3Type <= 10 && it->item3Value > 0)
                addKnifeUses(p, it->item3Type, it->item3Value);
            else if (it->item3Value > 0)
                notes.push_back("offer knife " + std::to_string(it->item3Type) + " is not in the catalogue");
            questCount(config, p, 0);
            break;
        }
        default:
            return refuse("102", "unknown PROC_TYPE " + std::to_string(rq.type));
    }

    const std::optional<std::int32_t> code = rq.channelCode;
    // Codes 1 to 10 are battle channels and 11 to 20 practice channels 1 to 10, so code 13 is
    // practice channel 3. Without a code neither flag is set and the amounts go unchecked.
    const bool battle = code && *code >= 1 && *code <= 10;
    const bool practice = code && *code >= 11 && *code <= 20;
    switch (rq.state) {
        case 3: {
            // Each player pays half the pot, so a pot of 200 expects type 3 with value -100. The
            // first switch has already moved the amount; a mismatch only adds a note.
            if (battle && (rq.type != 3 || v != -(battlePot(*code) / 2)))
                notes.push_back("battle channel " + std::to_string(*code) + " fee is -" +
                                std::to_string(battlePot(*code) / 2) + " coins");
            if (practice && (rq.type != 4 || v != -practiceCost(*code - 10)))
                notes.push_back("practice channel " + std::to_string(*code - 10) + " costs -" +
                                std::to_string(practiceCost(*code - 10)) + " energy");
            if (!code) notes.push_back("entry fee without a match session");
            // Entering a match costs one use of the knife named by PROC_VALUE2.
            const auto it = p.knives.find(rq.value2);
            if (it == p.knives.end()) {
                notes.push_back("entry fee with knife " + std::to_string(rq.value2) +
                                ", which the player does not own");
            } else if (it->second != 999) {
                // The last use removes the entry, so a count of 0 isn't kept: from 1 use the knife
                // disappears, and the next entry with it is noted as not owned.
                if (--it->second <= 0) p.knives.erase(it);
            }
            break;
        }
        case 4:
        case -1:
            // State 4 is paid the whole pot and state -1 half of it, the player's own fee. Both
            // count as a win in battleEnd. The payout itself came from the first switch.
            if (battle && v != (rq.state == 4 ? battlePot(*code) : battlePot(*code) / 2))
                notes.push_back("battle channel " + std::to_string(*code) + " pays " +
                                std::to_string(rq.state == 4 ? battlePot(*code) : battlePot(*code) / 2));
            battleEnd(config, p, true);
            break;
        case 5:
            battleEnd(config, p, false);
            break;
        case 10:
            questCount(config, p, 3);
            break;
        default:
            break;
    }
    // Must follow battleEnd, which may have raised the xp, and precede the commit, so that the
    // stored progress fits the stored xp.
    refreshLevelQuest(p);
    player = p;
    return out;
}

// ---- endpoints ----------------------------------------------------------------------------------

WebApi::WebApi(StateStore& store, Journal& journal, WebFaults& faults, CipherSettings cipher,
               ChannelOf channelOf, Log log)
    : store_(store),
      journal_(journal),
      faults_(faults),
      cipher_(cipher),
      channelOf_(std::move(channelOf)),
      log_(std::move(log)) {}

// Also used by WebFault::fromJson, so a fault can't be set for an endpoint that handle would
// answer with 404.
bool WebApi::isEndpoint(const std::string& file) {
    return endpointKeys().count(file) > 0;
}

// Unknown endpoints and undecodable bodies are answered before the faults are asked, so such
// requests don't use up a fault's turns. Faults that replace the whole answer return before
// handleEndpoint and leave the game state alone.
WebOutcome WebApi::handle(const std::string& file, const std::string& body) {
    json entry = {{"kind", "web"}, {"path", file}};
    WebOutcome out;
    // Writes the journal entry once and logs the summary. It sees entry and out by reference, so
    // whatever is recorded must be set before the call.
    auto finish = [&](const std::string& summary) {
        entry["reply"]["status"] = out.status;
        if (out.closeWithoutBody) entry["reply"]["closed"] = true;
        journal_.add(entry);
        log_("web " + file + ": " + summary);
        return out;
    };

    if (!isEndpoint(file)) {
        out.status = 404;
        out.error = "unknown endpoint";
        return finish("404 unknown endpoint");
    }

    JsonFields fields;
    if (file == "get_special_list.php") {
        // This endpoint takes no keys, so the body isn't decoded and fields stays empty.
        if (!body.empty()) entry["notes"].push_back("the offers request carries a body; it is ignored");
    } else {
        const DecodedRequest d = decodeRequestBody(cipher_, body);
        if (!d.ok) {
            entry["error"] = d.stage + ": " + d.error;
            // Only the first 4096 bytes are kept, which limits the hex text to 8192 characters.
            entry["bodyHex"] = hexEncode(body.substr(0, 4096));
            if (!d.plaintext.empty()) entry["rawHex"] = hexEncode(d.plaintext);
            out.status = 400;
            out.error = d.stage + ": " + d.error;
            return finish("400 bad request (" + out.error + ")");
        }
        fields = d.fields;
        entry["rawHex"] = hexEncode(d.plaintext);
        entry["raw"] = safeJson(d.plaintext);
        json request = json::object();
        // Keys come from the request as well, so they need the same treatment as the values.
        for (const auto& [k, v] : fields) request[safeJson(k).get<std::string>()] = safeJson(v);
        entry["request"] = request;
        // Reports a wrong order only when the keys themselves are right. Missing and unknown keys
        // are left to handleEndpoint, which notes each of them by name.
        if (d.keyOrder != endpointKeys().at(file)) {
            bool sameSet = d.keyOrder.size() == endpointKeys().at(file).size();
            for (const auto& k : endpointKeys().at(file)) sameSet = sameSet && fields.count(k);
            if (sameSet) entry["notes"].push_back("the keys are not in the game's order");
        }
    }

    std::optional<WebFault> fault = faults_.take(file, fields);
    if (fault) {
        entry["fault"] = fault->kind;
        entry["faultId"] = fault->id;
        // The delay goes with any kind of fault and comes first. The kind "delay" matches none of
        // the cases below, so after waiting it gets the normal answer.
        if (fault->delayMs > 0 && !faults_.sleep(std::chrono::milliseconds(fault->delayMs))) {
            out.closeWithoutBody = true;
            return finish("stopped while delayed");
        }
        if (fault->kind == "hold" || fault->kind == "noanswer") {
            // The offers endpoint records no request, hence the empty object as default.
            json info = {
                {"path", file}, {"kind", fault->kind}, {"request", entry.value("request", json::object())}};
            const std::uint64_t id = faults_.beginHold(info);
            entry["holdId"] = id;
            log_("web " + file + ": held as " + std::to_string(id));
            // The state is touched only after the wait, so a held transaction takes effect on
            // release or after ten minutes, and not at all if the server stops first.
            const bool running = faults_.waitHold(id, std::chrono::minutes(10));
            faults_.endHold(id);
            // A released "hold" falls through to the normal answer; "noanswer" drops the
            // connection however its wait ended.
            if (!running || fault->kind == "noanswer") {
                out.closeWithoutBody = true;
                return finish("no answer (connection dropped)");
            }
        }
        if (fault->kind == "status") {
            out.status = fault->status;
            return finish("forced HTTP status " + std::to_string(out.status));
        }
        if (fault->kind == "empty") {
            out.body.clear();
            return finish("forced empty body");
        }
        if (fault->kind == "body") {
            out.body = fault->body;
            entry["reply"]["bodyHex"] = hexEncode(out.body);
            return finish("forced body of " + std::to_string(out.body.size()) + " bytes");
        }
        if (fault->kind == "close") {
            out.closeWithoutBody = true;
            return finish("forced close");
        }
    }

    // Faults of the kinds "result" and "elements" do their work inside this call, as they need the
    // document.
    const std::string xml = handleEndpoint(file, fields, fault ? &*fault : nullptr, entry);
    out.body = base64Encode(xml);
    entry["reply"]["xml"] = safeJson(xml);
    return finish("200 " + entry.value("result", std::string()));
}

// Every branch writes RESULT_CODE first and then what the state provides. The code starts at
// "100", and a bad key or number turns it to "102", which keeps the branches from registering a
// device or running a transaction. A forced result does the same and puts its own code in the
// reply. Notes go to the journal only, not to the game.
std::string WebApi::handleEndpoint(const std::string& file, const JsonFields& f, const WebFault* fault,
                                   json& entry) {
    pugi::xml_document doc;
    pugi::xml_node r = doc.append_child("RESPONSE");
    const bool forced = fault && fault->kind == "result";
    std::vector<std::string> notes;
    std::string code = "100";

    // Keys: exactly those the game writes.
    const auto& keys = endpointKeys().at(file);
    // The comma joins both actions into one statement, so the code changes only when a key is
    // missing. The loop below relies on the same form.
    for (const auto& k : keys)
        if (!f.count(k)) notes.push_back("missing key " + k), code = "102";
    for (const auto& [k, v] : f)
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
            notes.push_back("unknown key " + k), code = "102";
    auto text = [&](const char* key) -> std::string {
        const auto it = f.find(key);
        return it == f.end() ? std::string() : it->second;
    };
    // The 0 it returns on failure is only a placeholder. The changed code stops its use, so
    // numbers must be read before the branch tests for "100".
    auto number = [&](const char* key) -> std::int32_t {
        const auto v = parseInt32(text(key));
        if (!v) {
            if (code == "100") code = "102";
            notes.push_back(std::string(key) + " is not a decimal number");
            return 0;
        }
        return *v;
    };
    for (const char* k : {"APP_TARGET"})
        if (f.count(k) && text(k) != "2")
            notes.push_back("APP_TARGET is \"" + text(k) + "\", the game sends \"2\"");

    if (file == "device.php") {
        const std::string device = text("DEVICE_TOKEN");
        store_.change([&](GameState& s) {
            Player* p = nullptr;
            if (code == "100" && !forced) {
                auto it = s.byDevice.find(device);
                if (it == s.byDevice.end()) {
                    Player fresh = s.config.newPlayer;
                    std::string token;
                    do {
                        // After the int32 maximum the serial starts again at 1, and the loop skips
                        // tokens still in use. Serial 7 gives "u0007" and "Guest0007"; from 10000
                        // on the number simply gets longer.
                        s.serial = s.serial < std::numeric_limits<std::int32_t>::max() ? s.serial + 1 : 1;
                        char buf[32];
                        std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(s.serial));
                        token = std::string("u") + buf;
                        fresh.nickname = std::string("Guest") + buf;
                    } while (s.players.count(token));
                    fresh.userToken = token;
                    fresh.deviceToken = device;
                    fresh.admob = s.config.admob;
                    s.byDevice[device] = token;
                    entry["registered"] = token;
                    // Points at the player stored in the map, not at the local one, so the changes
                    // below are kept.
                    p = &(s.players[token] = fresh);
                } else {
                    p = &s.players[it->second];
                }
                // Refreshed on every call, so a known device can change its name or country this
                // way.
                p->googleId = text("GOOGLE_ID");
                p->googleName = text("GOOGLE_NAME");
                p->country = text("COUNTRY_CODE");
                refreshLevelQuest(*p);
            } else if (auto it = s.byDevice.find(device); it != s.byDevice.end()) {
                // A forced or bad request registers nobody, but a device already known still gets
                // its data.
                p = &s.players[it->second];
            }
            add(r, "RESULT_CODE", forced ? fault->result : code);
            // An unknown device then gets the result code alone.
            if (!p) return;
            const Config& c = s.config;
            add(r, "A", "0");
            add(r, "USER_TOKEN", p->userToken);
            add(r, "DATE", serverDate(s));
            add(r, "TIME", serverTime(s));
            add(r, "VERSION", "1");
            add(r, "C", p->nickname);
            // This is the xp, as in USER_LEVEL of the other replies.
            add(r, "D", p->xp);
            add(r, "F1", p->energy);
            add(r, "F2", p->coin);
            add(r, "F3", p->gem);
            add(r, "H", 0);
            add(r, "I", 0);
            add(r, "J", p->maxEnergy);
            add(r, "K", 0);
            add(r, "M", 0);
            add(r, "L", 0);
            add(r, "LINKYN", c.linkYn);
            add(r, "LINKURL", c.linkUrl);
            add(r, "NOTICE_T", c.noticeTitle);
            add(r, "NOTICE_M", c.noticeMessage);
            add(r, "N", 0);
            add(r, "N_M_KO", c.textKo);
            add(r, "N_M_EN", c.textEn);
            add(r, "N_M_JA", c.textJa);
            add(r, "N_M_CH", c.textCh);
            add(r, "O", 0);
            add(r, "ADMOB", p->admob);
            pugi::xml_node list = r.append_child("QUEST_LIST");
            // The same rows that questRow searches, so the game shows the goals and rewards by
            // which claims are settled.
            for (const auto& q : c.quests) {
                pugi::xml_node d = list.append_child("DATA");
                add(d, "QUEST_INDEX", q.kind);
                add(d, "QUEST_LEVEL", q.step);
                add(d, "QUEST_OK", q.goal);
                add(d, "QUEST_REWARD_TYPE", q.rewardType);
                add(d, "QUEST_REWARD", q.reward);
            }
            add(r, "VALUE", formatPairs(c.daily));
            // One pair, energy rate first: the rates by which applyProc multiplies the gems paid.
            add(r, "V_I", formatPairs({{c.energyPackRate, c.coinPackRate}}));
            add(r, "F4", questPairs(*p));
            add(r, "F5", knifePairs(*p));
        });
    } else if (file == "get_user_info.php" || file == "get_bot_info.php") {
        const bool bot = file == "get_bot_info.php";
        // Read before the callback, so that a bad number has already changed the code when it is
        // tested there.
        const std::int32_t channel = bot ? number("USER_CHANNEL") : 0;
        store_.change([&](GameState& s) {
            std::string nick, country;
            std::int32_t xp = 0;
            bool found = false;
            if (code == "100") {
                if (bot) {
                    if (channel >= 0 && channel <= 9 && !s.config.bots[channel].empty()) {
                        const auto& list = s.config.bots[channel];
                        // The bots of a channel take turns: with three, the picks run 0, 1, 2, 0.
                        // The counter is part of the state, which is why this branch uses change
                        // and not read.
                        const Bot& b = list[s.botTurn[channel]++ % list.size()];
                        nick = b.nickname, xp = b.xp, country = b.country, found = true;
                    } else {
                        notes.push_back("no bots for channel index " + std::to_string(channel));
                    }
                } else if (auto it = s.players.find(text("USER_TOKEN")); it != s.players.end()) {
                    nick = it->second.nickname, xp = it->second.xp, country = it->second.country,
                    found = true;
                } else {
                    notes.push_back("unknown USER_TOKEN");
                }
                if (!found) code = "102";
            }
            add(r, "RESULT_CODE", forced ? fault->result : code);
            if (!found) return;
            add(r, "USER_ID", nick);
            add(r, "USER_LEVEL", xp);
            add(r, "USER_COUNTRYCODE", country);
        });
    } else if (file == "get_my_info.php") {
        store_.read([&](const GameState& s) {
            const auto it = s.players.find(text("USER_TOKEN"));
            if (code == "100" && it == s.players.end()) code = "102", notes.push_back("unknown USER_TOKEN");
            add(r, "RESULT_CODE", forced ? fault->result : code);
            if (it == s.players.end()) return 0;
            const Player& p = it->second;
            std::int32_t rank = p.rank;
            // A rank of 0 or more set on the player wins. Otherwise the place in the world list is
            // used, and a player without games keeps the negative value.
            if (rank < 0 && p.games > 0) rank = placeOf(rankList(s, p.country, false), p.userToken);
            add(r, "USER_TOTAL_GAMES", p.games);
            add(r, "USER_WINS", p.wins);
            add(r, "USER_WINING", p.streak);
            add(r, "MY_RANK", rank);
            return 0;
        });
    } else if (file == "proc.php") {
        // Despite its name the field holds the user token here, the key of s.players.
        const std::string token = text("DEVICE_TOKEN");
        ProcRequest rq;
        rq.type = number("PROC_TYPE");
        rq.value = number("PROC_VALUE");
        rq.value2 = number("PROC_VALUE2");
        rq.state = number("PROC_STATE");
        rq.userId = text("USER_ID");
        // The lookup is optional. Without it no channel is known, so applyProc can't compare fees
        // and payouts with the channel's.
        if (channelOf_) rq.channelCode = channelOf_(token);
        store_.change([&](GameState& s) {
            const auto it = s.players.find(token);
            if (it == s.players.end()) {
                if (code == "100") code = "102";
                notes.push_back("unknown DEVICE_TOKEN (the user token of the registration)");
            } else if (code == "100" && !forced) {
                ProcResult result = applyProc(s.config, it->second, rq);
                code = result.code;
                for (auto& n : result.notes) notes.push_back(std::move(n));
            }
            add(r, "RESULT_CODE", forced ? fault->result : code);
            // The echoes repeat the text as received, even where it didn't parse as a number.
            add(r, "PROC_TYPE", text("PROC_TYPE"));
            add(r, "PROC_STATE", text("PROC_STATE"));
            // Written after applyProc, so it shows the new balances, or the unchanged ones after a
            // refusal or a forced result.
            if (it != s.players.end()) addProcState(r, it->second);
        });
    } else if (file == "rank2.php") {
        store_.read([&](const GameState& s) {
            const auto it = s.players.find(text("DEVICE_TOKEN"));
            if (code == "100" && it == s.players.end()) code = "102", notes.push_back("unknown DEVICE_TOKEN");
            if (f.count("GIGAN") && text("GIGAN") != "0") notes.push_back("GIGAN is not \"0\"");
            add(r, "RESULT_CODE", forced ? fault->result : code);
            if (it == s.players.end()) return 0;
            // The national list follows the country in the request, not the one stored for the
            // player. If they differ, MY_RANK_N is -1.
            const std::string country = text("COUNTRY");
            const auto national = rankList(s, country, true);
            const auto world = rankList(s, country, false);
            add(r, "MY_RANK_N", placeOf(national, it->first));
            add(r, "MY_RANK_W", placeOf(world, it->first));
            add(r, "MY_SCORE", it->second.score);
            addRankList(r, "LIST_N", national);
            addRankList(r, "LIST_W", world);
            return 0;
        });
    } else if (file == "get_special_list.php") {
        store_.read([&](const GameState& s) {
            add(r, "RESULT_CODE", forced ? fault->result : code);
            pugi::xml_node list = r.append_child("LIST");
            for (const auto& o : s.config.offers) {
                pugi::xml_node d = list.append_child("DATA");
                add(d, "INDEX", o.index);
                add(d, "ITEM_1_TYPE", o.item1Type);
                add(d, "ITEM_1_VALUE", o.item1Value);
                add(d, "ITEM_2_TYPE", o.item2Type);
                add(d, "ITEM_2_VALUE", o.item2Value);
                add(d, "ITEM_3_TYPE", o.item3Type);
                add(d, "ITEM_3_VALUE", o.item3Value);
                add(d, "TOTAL_PRICE", o.totalPrice);
                add(d, "SALE_PER", o.salePer);
            }
            return 0;
        });
    }

    if (forced && !fault->withState) {
        // Only the result code (and the echoes of the transaction) stay.
        for (pugi::xml_node n = r.first_child(); n;) {
            // The sibling must be fetched first, since remove_child destroys the node and its
            // links.
            pugi::xml_node next = n.next_sibling();
            const std::string name = n.name();
            if (name != "RESULT_CODE" && name != "PROC_TYPE" && name != "PROC_STATE") r.remove_child(n);
            n = next;
        }
    }
    // Applied to the finished reply, so the transaction behind it has taken effect even if the
    // operations remove or change its result.
    if (fault && fault->kind == "elements") applyOps(doc, fault->ops);

    // Records the code that was decided on, not what the element operations may have made of it.
    entry["result"] = forced ? fault->result : code;
    for (auto& n : notes) entry["notes"].push_back(safeJson(n));
    return serialize(doc);
}

}  // namespace devserver
