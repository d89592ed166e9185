/*
 * Runs the match side of the dev server: it takes decoded records from the transport, moves each
 * session through its states, pairs sessions that wait on the same channel or gives them a
 * scripted peer, and relays records between partners. The transport calls in through onOpen,
 * onRecord and onClosed, and the owner of the loop must call runTimers for anything delayed to
 * happen. Replies pass through sendRecord, which applies the delay rules, then writeRecord, which
 * applies coalescing and splitting and journals what goes out. The controls at the end change the
 * policies, rules and filters those steps consult, or act on one live session directly.
 */
#include "MatchHub.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Codec.h"
#include "ControlInput.h"

namespace devserver {

using nlohmann::json;

namespace {

// Callers cast State to int and index with it, so the names must stay in the enum's order and a
// new state needs its name at the same position.
const char* stateName(int s) {
    static const char* names[] = {"new", "loggedIn", "waiting", "paired", "bot", "alone", "left", "closed"};
    return names[s];
}

// JSON has no NaN or infinity, and the library would write them as null, so they become strings a
// test can tell apart.
json floatJson(float f) {
    if (std::isfinite(f)) return f;
    return std::isnan(f) ? "nan" : (f > 0 ? "inf" : "-inf");
}

// These are the names addReplyDelay accepts. kReplyRelay has none, so no delay rule can be set for
// it; relays between two sessions are shaped by the filters in forwardRelay instead.
std::int32_t replyCode(const std::string& name) {
    if (name == "loggedIn") return kReplyLoggedIn;
    if (name == "matched") return kReplyMatched;
    if (name == "noOpponent") return kReplyNoOpponent;
    if (name == "onlineCount") return kReplyOnlineCount;
    if (name == "waitFirst") return kReplyWaitFirst;
    if (name == "peerGone") return kReplyPeerGone;
    if (name == "close") return kReplyClose;
    throw std::invalid_argument("unknown reply \"" + name + "\"");
}

// Up to four floats; the rest stay 0.
std::array<float, 4> dataFrom(const Members& m, const char* key) {
    std::array<float, 4> d{};
    const json* a = m.array(key, 4);
    if (!a) return d;
    // d has four slots, so this loop leans on the limit of 4 given to m.array above. An input of
    // [1.5, 2] yields 1.5, 2, 0, 0.
    for (std::size_t i = 0; i < a->size(); ++i)
        d[i] = readFloat(a->at(i), m.name(key) + "[" + std::to_string(i) + "]");
    return d;
}

// A token the match server could have seen in a record id (at most 40 bytes).
std::string tokenFrom(const Members& m, const char* key) {
    return m.text(key, kIdSize, "");
}

// Sizes a deferred entry counts for against the journal's byte cap until it is built.
constexpr std::size_t kRecordEntryBytes = 1400;
// With the journal's default caps, 20000 unbuilt record entries count as 28,000,000 bytes, under
// the cap of 67,108,864, so the entry count is the limit they reach first.
constexpr std::size_t kEventEntryBytes = 600;

// Runs when the journal is read, perhaps long after the session has gone, so it works only from
// the copies it is given. The token is the session's own, which is separate from the id inside the
// record.
json recordEntry(SessionId session, const std::string& token, const char* dir, const RecordBytes& bytes,
                 const std::string& note) {
    const Record r = unpackRecord(bytes.data());
    const bool in = std::string(dir) != "out";
    // Ids and tokens are raw bytes from the wire and the library's dump throws on invalid UTF-8 by
    // default, so they are converted here. The hex field still holds the exact bytes.
    json e = {
        {"kind", "match"},
        {"session", session},
        {"dir", dir},
        {"proc", r.proc},
        {"name", in ? clientProcName(r.proc) : serverReplyName(r.proc)},
        {"value1", r.value1},
        {"value2", r.value2},
        {"id", toLenientUtf8(r.idString())},
        {"idTerminated", r.idTerminated()},
        {"data", {floatJson(r.data(0)), floatJson(r.data(1)), floatJson(r.data(2)), floatJson(r.data(3))}},
        {"hex", hexEncode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))}};
    if (r.proc == kMsgRelay) e["relay"] = relayName(r.value1);
    if (r.proc == kReplyOnlineCount) e["text"] = toLenientUtf8(r.textString());
    if (!token.empty()) e["token"] = toLenientUtf8(token);
    if (!note.empty()) e["note"] = note;
    return e;
}

}  // namespace

MatchHub::MatchHub(MatchTransport& transport, Journal& journal, Log log)
    : transport_(transport), journal_(journal), log_(std::move(log)) {}

// Returns null once onClosed has erased the session. That is why timer callbacks capture the id
// and look it up again instead of holding a Session pointer.
MatchHub::Session* MatchHub::find(SessionId id) {
    const auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : &it->second;
}

const MatchHub::Session* MatchHub::find(SessionId id) const {
    const auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : &it->second;
}

// An id wins over a token when both are given. The id lookup also returns a session that is Closed
// but not yet erased, while the token search skips those. Failure is reported by throwing, so
// callers can use the reference unchecked.
MatchHub::Session& MatchHub::target(const Members& m) {
    if (const auto id = m.unsignedInteger("session")) {
        Session* s = find(*id);
        if (!s) throw std::invalid_argument("no live session " + std::to_string(*id));
        return *s;
    }
    if (m.has("token")) {
        const std::string token = tokenFrom(m, "token");
        Session* best = nullptr;
        for (auto& [id, s] : sessions_)
            if (s.token == token && s.state != State::Closed) best = &s;  // the newest one
        if (!best) throw std::invalid_argument("no live session with token \"" + token + "\"");
        return *best;
    }
    throw std::invalid_argument("name the session with \"session\" (id) or \"token\"");
}

// A negative delay counts as 0. Even at 0 the function does not run here but in a later pass of
// runTimers, so it never runs in the middle of the caller's work.
void MatchHub::schedule(int delayMs, std::function<void()> fn) {
    timers_.emplace(transport_.nowMs() + std::max(delayMs, 0), std::move(fn));
}

// The result is a point on the transport_.nowMs() clock, not a time left to wait.
std::optional<std::int64_t> MatchHub::nextTimerMs() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first;
}

// The function is moved out and its entry erased before the call, because the function may itself
// schedule timers. The loop looks at the front afresh each time, so a timer added by a callback
// runs in this same pass if it is already due at nowMs.
void MatchHub::runTimers(std::int64_t nowMs) {
    while (!timers_.empty() && timers_.begin()->first <= nowMs) {
        auto fn = std::move(timers_.begin()->second);
        timers_.erase(timers_.begin());
        fn();
    }
}

// The dir pointer is captured, not its text, so callers must pass a string literal. The token is
// copied as it stands now; the entry for a login record therefore has none, since handleLogin sets
// it afterwards.
void MatchHub::journalRecord(const Session& s, const char* dir, const RecordBytes& bytes,
                             const std::string& note) {
    // Built when read: the loop runs this for every record in and out.
    journal_.addDeferred(
        [id = s.id, token = s.token, dir, bytes, note] { return recordEntry(id, token, dir, bytes, note); },
        kRecordEntryBytes);
}

// The log line is written at once, while the journal's JSON is built on reading. The detail may
// hold bytes that are not UTF-8, and the replace handler keeps dump from throwing on them.
void MatchHub::event(const Session& s, const std::string& what, json detail) {
    if (log_)
        log_("match session " + std::to_string(s.id) + (s.token.empty() ? "" : " (" + s.token + ")") + ": " +
             what +
             (detail.is_null() ? "" : " " + detail.dump(-1, ' ', false, json::error_handler_t::replace)));
    // The detail is moved into the closure, so this has to come after the log line that dumps it.
    journal_.addDeferred(
        [id = s.id, token = s.token, what, detail = std::move(detail)] {
            json e = {{"kind", "match"}, {"session", id}, {"dir", "event"}, {"event", what}};
            if (!token.empty()) e["token"] = toLenientUtf8(token);
            if (!detail.is_null()) e["detail"] = detail;
            return e;
        },
        kEventEntryBytes);
}

// The last step before the transport. A record is journaled here, when it is written, so a delayed
// one appears at its late time. If the session has closed meanwhile, the record is dropped without
// an entry.
void MatchHub::writeRecord(SessionId id, const RecordBytes& bytes) {
    Session* s = find(id);
    if (!s || s->state == State::Closed) return;
    journalRecord(*s, "out", bytes);
    std::string data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (s->coalesceNext) {
        if (s->coalesced.empty()) {
            s->coalesced = std::move(data);
            // The pair goes out once the second record comes, or alone if none comes soon.
            schedule(200, [this, id] {
                Session* t = find(id);
                if (t && t->coalesceNext && !t->coalesced.empty()) {
                    t->coalesceNext = false;
                    transport_.send(id, std::exchange(t->coalesced, {}), {});
                }
            });
            return;
        }
        // Clearing the flag and emptying the buffer turns the pending 200 ms timer into a no-op,
        // so the first record is not sent twice. A splitNext setting is left for a later write.
        s->coalesceNext = false;
        data = std::exchange(s->coalesced, {}) + data;
        transport_.send(id, data, {});
        return;
    }
    // The exchange resets the options, so a split applies to one write only.
    const WriteOptions options = std::exchange(s->splitNext, {});
    transport_.send(id, data, options);
}

// The first rule that matches the reply and token decides, and later rules are not consulted. A
// delayed record does not hold back others: records sent afterwards with no matching rule overtake
// it.
void MatchHub::sendRecord(Session& s, const Record& r) {
    for (auto it = delays_.begin(); it != delays_.end(); ++it) {
        if (it->reply != r.proc) continue;
        if (it->token && *it->token != s.token) continue;
        // Copied because the next line may erase the rule. With "times" 2 the first match leaves
        // 1, the second reaches 0 and removes the rule, and the third record goes out at once.
        // Withheld records use up the count too.
        const ReplyDelay d = *it;
        if (!d.sticky && --it->remaining <= 0) delays_.erase(it);
        const RecordBytes bytes = packRecord(r);
        if (d.withhold) {
            journalRecord(s, "withheld", bytes);
            return;
        }
        const SessionId id = s.id;
        // Goes to writeRecord rather than back through sendRecord, so the record is not matched
        // against the rules a second time.
        schedule(d.delayMs, [this, id, bytes] { writeRecord(id, bytes); });
        return;
    }
    writeRecord(s.id, packRecord(r));
}

// Does nothing on a session already Closed. The session stays in sessions_ until onClosed arrives.
// A partner is not told here: handleLeave and drop call partnerGone first.
void MatchHub::closeSession(Session& s, bool afterFlush, bool reset, const std::string& why) {
    if (s.state == State::Closed) return;
    removeFromQueue(s);
    // A record held for coalescing must go out before the transport is told to close.
    if (!s.coalesced.empty()) transport_.send(s.id, std::exchange(s.coalesced, {}), {});
    // Set before the transport is called, so that onClosed sees an expected close and not an
    // abrupt one.
    s.state = State::Closed;
    event(s, "closing", why);
    transport_.close(s.id, afterFlush, reset);
}

// Only registers the session; its first record decides in onRecord whether it is a match or an
// online-count session.
void MatchHub::onOpen(SessionId id, const std::string& peer) {
    Session s;
    s.id = id;
    s.peer = peer;
    s.openedMs = transport_.nowMs();
    auto& stored = sessions_[id] = s;
    event(stored, "open", peer);
}

// Comes for closes from either side. If the session was neither Closed nor Left, the connection
// ended without a leave, so the queue and the partner still have to be dealt with here.
void MatchHub::onClosed(SessionId id, const std::string& reason) {
    Session* s = find(id);
    if (!s) return;
    const bool abrupt = s->state != State::Closed && s->state != State::Left;
    if (abrupt) {
        removeFromQueue(*s);
        // Needs the session still in place, since it compares the partner's link with s.id and
        // sends s.token.
        partnerGone(*s, relayLeftOnDrop_);
        s->state = State::Closed;
    }
    event(*s, "closed", reason);
    // A short summary outlives the session so that sessions() can still report it. Past 200
    // summaries the oldest go.
    closed_.push_back({s->id, s->token, s->code, reason});
    while (closed_.size() > 200) closed_.pop_front();
    // Must stay last: s points into the map and dangles after this.
    sessions_.erase(id);
}

// Sorts out closed sessions, undecided kinds and malformed ids before a record reaches a handler,
// so handlers can take the id as terminated and the session as open.
void MatchHub::onRecord(SessionId id, const RecordBytes& bytes) {
    Session* sp = find(id);
    if (!sp) return;
    Session& s = *sp;
    if (s.state == State::Closed) {
        journalRecord(s, "drop", bytes, "after close");
        return;
    }
    const Record r = unpackRecord(bytes.data());
    // The first record fixes the kind for the life of the session: a login makes it a match
    // session, a count query a count session, and anything else closes it.
    if (s.kind == Kind::Unknown) {
        if (r.proc == kMsgLogin) {
            s.kind = Kind::Match;
        } else if (r.proc == kMsgOnlineCount) {
            s.kind = Kind::Count;
        } else {
            journalRecord(s, "in", bytes, "first record is neither a login nor an online-count query");
            closeSession(s, false, false, "first record proc " + std::to_string(r.proc));
            return;
        }
    }
    // Checked before any handler takes idString() as a token.
    if (!r.idTerminated()) {
        journalRecord(s, "in", bytes, "id without terminator");
        closeSession(s, false, false, "record with an unterminated id");
        return;
    }
    // Journaled before it is handled, so the record comes ahead of the events and replies it
    // causes.
    journalRecord(s, "in", bytes);

    // A count session gets one answer. The state leaves New with the first query, so a repeated
    // query is only noted as ignored.
    if (s.kind == Kind::Count) {
        if (r.proc != kMsgOnlineCount || s.state != State::New) {
            event(s, "ignored",
                  std::string("proc ") + std::to_string(r.proc) + " in an online-count session");
            return;
        }
        // Set before the rules are scanned, because both the loop below and sendRecord match rules
        // on the token.
        s.token = r.idString();
        s.state = State::LoggedIn;
        // The game closes after this record anyway; close once it has gone out. A withheld
        // count keeps the session open until the test drops it.
        int closeAfterMs = 0;
        bool withheld = false;
        // Picks the same rule sendRecord will pick, the first that matches. This has to come
        // before the call, as sendRecord may use the rule up and erase it.
        for (const auto& d : delays_) {
            if (d.reply != kReplyOnlineCount || (d.token && *d.token != s.token)) continue;
            withheld = d.withhold;
            closeAfterMs = d.delayMs;
            break;
        }
        Record reply = makeRecord(kReplyOnlineCount);
        reply.setText(onlineCountText());
        sendRecord(s, reply);
        if (withheld) return;
        // With a rule of 300 ms both the reply and the close are set 300 ms ahead, the reply
        // first. With no rule the reply is written at once and the close waits for the next
        // runTimers.
        const SessionId sid = s.id;
        schedule(closeAfterMs, [this, sid] {
            if (Session* t = find(sid)) closeSession(*t, true, false, "online counts sent");
        });
        return;
    }

    switch (r.proc) {
        case kMsgLogin:
            handleLogin(s, r);
            break;
        case kMsgJoin:
            handleJoin(s, r);
            break;
        case kMsgRelay:
            handleRelay(s, r, bytes);
            break;
        case kMsgLeave:
            handleLeave(s);
            break;
        case kMsgGiveUp:
            handleGiveUp(s);
            break;
        default:
            event(s, "ignored", "unknown proc " + std::to_string(r.proc));
            break;
    }
}

// Takes the channel from value1 and the knife from value2. An odd login is noted but still
// accepted: code 25 is logged in and answered, though onlineCountText counts it in no channel.
void MatchHub::handleLogin(Session& s, const Record& r) {
    if (s.state != State::New) {
        event(s, "ignored", "second MsgLogin");
        return;
    }
    s.token = r.idString();
    s.code = r.value1;
    s.knife = r.value2;
    s.state = State::LoggedIn;
    json detail = {{"code", s.code}, {"knife", s.knife}};
    if (s.token.empty()) detail["note"] = "empty id";
    if (s.code < 1 || s.code > 20) detail["note"] = "channel code outside 1..20";
    event(s, "login", detail);
    sendRecord(s, makeRecord(kReplyLoggedIn, s.code));
}

// The result refers either to the stored policy or to one shared default, so a stored one must not
// be held across a change to policies_.
const MatchHub::Policy& MatchHub::policyFor(std::int32_t code) const {
    static const Policy automatic;
    const auto it = policies_.find(code);
    return it == policies_.end() ? automatic : it->second;
}

// Harmless for a session that is not queued. It looks only in the queue of s.code, which is the
// one handleJoin used.
void MatchHub::removeFromQueue(const Session& s) {
    const auto it = queues_.find(s.code);
    if (it == queues_.end()) return;
    auto& q = it->second;
    q.erase(std::remove(q.begin(), q.end(), s.id), q.end());
}

// Joining is allowed once, straight after login. The channel is the one from the login; a
// different code in this record is only noted.
void MatchHub::handleJoin(Session& s, const Record& r) {
    if (s.state != State::LoggedIn) {
        event(s, "ignored", std::string("MsgJoin while ") + stateName(static_cast<int>(s.state)));
        return;
    }
    if (r.value1 != s.code)
        event(s, "note", "MsgJoin code " + std::to_string(r.value1) + " differs from the login");
    const Policy& policy = policyFor(s.code);
    if (policy.mode == "bot") {
        s.state = State::Bot;
        event(s, "bot", "forced by the channel policy");
        sendRecord(s, makeRecord(kReplyNoOpponent));
        return;
    }
    if (policy.mode == "peer" && policy.peer) {
        pairWithPeer(s, *policy.peer);
        return;
    }
    s.state = State::Waiting;
    // In "hold" mode the session stays queued here, since tryPair returns at once; a later
    // setPolicy for the channel tries again.
    queues_[s.code].push_back(s.id);
    event(s, "waiting", json{{"code", s.code}});
    // Sent before tryPair so that, without delay rules, it precedes the matched reply if an
    // opponent is already waiting.
    if (policy.waitFirst && !policy.newcomerIsPlayer1) sendRecord(s, makeRecord(kReplyWaitFirst));
    tryPair(s.code);
}

// Pairs the earliest two sessions whose tokens differ. With A and B sharing a token and C another,
// queued in that order, A pairs with C and B goes on waiting.
void MatchHub::tryPair(std::int32_t code) {
    const Policy& policy = policyFor(code);
    if (policy.mode != "auto") return;
    const auto queue = queues_.find(code);
    if (queue == queues_.end()) return;
    auto& q = queue->second;
    for (std::size_t i = 0; i < q.size(); ++i) {
        for (std::size_t j = i + 1; j < q.size(); ++j) {
            Session* a = find(q[i]);
            Session* b = find(q[j]);
            if (!a || !b || a->token == b->token) continue;
            // The ids leave the queue before pair() runs. That shifts the indexes, so the scan
            // cannot go on; the recursive call starts it again and the return ends this one.
            const SessionId ai = a->id, bi = b->id;
            q.erase(std::remove_if(q.begin(), q.end(), [&](SessionId x) { return x == ai || x == bi; }),
                    q.end());
            pair(*a, *b, policy);
            tryPair(code);  // pair whatever else is waiting
            return;
        }
    }
}

// Both sides are linked and numbered before either reply is sent. Each matched reply carries the
// player's own number with the opponent's knife and token.
void MatchHub::pair(Session& waiting, Session& newcomer, const Policy& policy) {
    Session& p1 = policy.newcomerIsPlayer1 ? newcomer : waiting;
    Session& p2 = policy.newcomerIsPlayer1 ? waiting : newcomer;
    p1.state = p2.state = State::Paired;
    p1.partner = p2.id;
    p2.partner = p1.id;
    p1.playerNumber = 1;
    p2.playerNumber = 2;
    event(p1, "paired", json{{"partner", p2.id}, {"player", 1}});
    event(p2, "paired", json{{"partner", p1.id}, {"player", 2}});
    sendRecord(p1, makeRecord(kReplyMatched, 1, p2.knife, p2.token));
    sendRecord(p2, makeRecord(kReplyMatched, 2, p1.knife, p1.token));
}

// A partner of 0 together with a non-empty fakePartner marks a scripted pairing; handleRelay and
// runPeerStep both test for it.
void MatchHub::pairWithPeer(Session& s, const FakePeer& peer) {
    s.state = State::Paired;
    s.partner = 0;
    s.fakePartner = peer.token;
    s.playerNumber = peer.sessionPlayer;
    event(s, "paired", json{{"peer", toLenientUtf8(peer.token)}, {"player", peer.sessionPlayer}});
    sendRecord(s, makeRecord(kReplyMatched, peer.sessionPlayer == 1 ? 1 : 2, peer.knife, peer.token));
    const SessionId id = s.id;
    // Step times count from now, not from when the matched reply goes out. If a rule delays that
    // reply by 500 ms, a step at 100 ms comes before it. Each timer owns copies of its token and
    // step, so replacing the policy does not disturb a running script.
    for (const auto& step : peer.script) {
        const std::string token = peer.token;
        schedule(static_cast<int>(step.atMs), [this, id, token, step] { runPeerStep(id, token, step); });
    }
}

void MatchHub::runPeerStep(SessionId id, const std::string& peerToken, const ScriptStep& step) {
    Session* s = find(id);
    // Drops steps that no longer apply. After "leave" or "peerGone" fakePartner is empty, and a
    // peer token is never empty, so the rest of the script falls through here.
    if (!s || s->state == State::Closed || s->fakePartner != peerToken) return;
    if (step.action == "relay") {
        Record r = makeRelay(step.subtype, peerToken, step.data[0], step.data[1], step.data[2], step.data[3]);
        sendRecord(*s, r);
    } else if (step.action == "leave") {
        sendRecord(*s, makeRelay(kRelayLeft, peerToken, 0));
        s->state = State::Alone;
        s->fakePartner.clear();
        event(*s, "partner left", toLenientUtf8(peerToken));
        if (peerGoneOnLeave_) sendRecord(*s, makeRecord(kReplyPeerGone));
    } else if (step.action == "peerGone") {
        // Unlike "leave", this sends no relay first, and it sends the reply whatever
        // peerGoneOnLeave_ says.
        s->state = State::Alone;
        s->fakePartner.clear();
        sendRecord(*s, makeRecord(kReplyPeerGone));
    } else if (step.action == "close") {
        sendRecord(*s, makeRecord(kReplyClose));
        closeSession(*s, true, false, "scripted peer closed the session");
    }
}

// Applies at most one filter, the first that matches, and then sends through sendRecord, so delay
// rules are consulted afterwards. A subtype of 0 matches every relay.
void MatchHub::forwardRelay(SessionId from, SessionId to, const Record& out) {
    Session* src = find(from);
    Session* dst = find(to);
    if (!dst || dst->state == State::Closed) return;
    const std::string fromToken = src ? src->token : out.idString();
    std::vector<Record> copies{out};
    int delayMs = 0;
    for (auto it = filters_.begin(); it != filters_.end(); ++it) {
        if (it->subtype != 0 && it->subtype != out.value1) continue;
        if (it->fromToken && *it->fromToken != fromToken) continue;
        // Copied because the next line may erase the filter. A filter that is not sticky counts
        // down in the same way as a reply delay.
        const RelayFilter f = *it;
        if (!f.sticky && --it->remaining <= 0) filters_.erase(it);
        if (f.action == "drop") {
            // The entry goes under the sender, whose relay it was; the receiver gets no trace of
            // it.
            if (src) journalRecord(*src, "drop", packRecord(out), "relay filter");
            return;
        }
        if (f.action == "delay") delayMs = f.delayMs;
        if (f.action == "duplicate") copies.push_back(out);
        if (f.action == "rewrite")
            for (auto& c : copies)
                for (int i = 0; i < 4; ++i)
                    if (f.data[i]) c.setData(i, *f.data[i]);
        break;
    }
    for (const auto& c : copies) {
        if (delayMs > 0) {
            // The receiver may close during the delay, so only its id is captured.
            schedule(delayMs, [this, to, c] {
                if (Session* d = find(to)) sendRecord(*d, c);
            });
        } else {
            sendRecord(*dst, c);
        }
    }
}

void MatchHub::handleRelay(Session& s, const Record& r, const RecordBytes& bytes) {
    // Nobody is there to receive a relay to a scripted peer, so it is only journaled again as
    // "peer", with a note if it is addressed to another id.
    if (s.state == State::Paired && !s.fakePartner.empty()) {
        journalRecord(s, "peer", bytes, r.idString() == s.fakePartner ? "" : "id is not the partner's token");
        return;
    }
    Session* partner = s.state == State::Paired ? find(s.partner) : nullptr;
    if (!partner || partner->state != State::Paired) {
        journalRecord(s, "drop", bytes, std::string("relay while ") + stateName(static_cast<int>(s.state)));
        return;
    }
    // A wrong id is noted but does not stop the relay; the link between the sessions decides where
    // it goes.
    if (r.idString() != partner->token) event(s, "note", "relay id is not the partner's token");
    // The id is swapped on the way: the sender addressed its partner's token, and the partner
    // receives the sender's.
    Record out = makeRecord(kReplyRelay, r.value1, 0, s.token);
    out.text = r.text;
    forwardRelay(s.id, partner->id, out);
}

// Ends the pairing from the side of s. The link is cleared first, so a second call does nothing.
// The partner turns Alone, after which its relays are journaled as "drop". The state of s is left
// to the caller.
void MatchHub::partnerGone(Session& s, bool synthesizeLeft) {
    Session* partner = s.partner ? find(s.partner) : nullptr;
    s.partner = 0;
    if (!partner || partner->partner != s.id || partner->state != State::Paired) return;
    partner->partner = 0;
    partner->state = State::Alone;
    event(*partner, "partner gone", json{{"partner", s.id}});
    if (synthesizeLeft) sendRecord(*partner, makeRelay(kRelayLeft, s.token, 0));
    if (peerGoneOnLeave_) sendRecord(*partner, makeRecord(kReplyPeerGone));
}

void MatchHub::handleLeave(Session& s) {
    removeFromQueue(s);
    partnerGone(s, false);
    s.fakePartner.clear();
    s.state = State::Left;
    event(s, "leave");
    // Must come before closeSession, because writeRecord discards records for a Closed session.
    sendRecord(s, makeRecord(kReplyClose));
    closeSession(s, true, false, "left");
}

void MatchHub::handleGiveUp(Session& s) {
    // If pairing happened before this record arrived, the session is no longer Waiting, so the
    // give-up is ignored and the pairing stands.
    if (s.state != State::Waiting) {
        event(s, "ignored", std::string("MsgGiveUp while ") + stateName(static_cast<int>(s.state)));
        return;
    }
    removeFromQueue(s);
    s.state = State::Bot;
    event(s, "bot", "gave up waiting");
    sendRecord(s, makeRecord(kReplyNoOpponent));
}

// A fixed text wins over everything; otherwise live sessions are counted and the overrides
// replace, not add to, those counts. The result has 20 numbers, each followed by a comma: two
// players in channel 3 alone give "0,0,2,0," and so on.
std::string MatchHub::onlineCountText() const {
    if (countText_) return *countText_;
    std::array<std::int32_t, 20> counts{};
    for (const auto& [id, s] : sessions_) {
        if (s.kind != Kind::Match || s.code < 1 || s.code > 20) continue;
        if (s.state == State::LoggedIn || s.state == State::Waiting || s.state == State::Paired ||
            s.state == State::Bot || s.state == State::Alone)
            ++counts[static_cast<std::size_t>(s.code - 1)];
    }
    for (const auto& [code, n] : countOverrides_)
        if (code >= 1 && code <= 20) counts[static_cast<std::size_t>(code - 1)] = n;
    std::string text;
    for (const auto n : counts) text += std::to_string(n) + ",";
    return text;
}

// If several sessions share the token, the last in map order wins, as in target(). Returns nothing
// when no logged-in session has it.
std::optional<std::int32_t> MatchHub::channelOf(const std::string& token) const {
    std::optional<std::int32_t> code;
    for (const auto& [id, s] : sessions_)
        if (s.kind == Kind::Match && s.token == token && s.state != State::Closed && s.state != State::New)
            code = s.code;
    return code;
}

// ---- controls -----------------------------------------------------------------------------------

void MatchHub::setPolicy(const json& j) {
    // The policy is built completely before it is stored, so input that throws leaves the
    // channel's old policy in force.
    const Members m(j);
    const auto code = m.integer("code", kInt32Min, kInt32Max);
    if (!code) throw std::invalid_argument("code is missing");
    Policy p;
    p.mode = m.text("mode", kNameBytes, "auto");
    if (p.mode != "auto" && p.mode != "hold" && p.mode != "bot" && p.mode != "peer")
        throw std::invalid_argument("mode must be auto, hold, bot or peer");
    const std::string player1 = m.text("player1", kNameBytes, "waiting");
    if (player1 != "waiting" && player1 != "newcomer")
        throw std::invalid_argument("player1 must be waiting or newcomer");
    p.newcomerIsPlayer1 = player1 == "newcomer";
    p.waitFirst = m.boolean("waitFirst", false);
    if (p.mode == "peer") {
        const Members pm = m.object("peer");
        FakePeer peer;
        peer.token = tokenFrom(pm, "token");
        // An empty token would read as "no scripted peer" elsewhere, and the last byte of the id
        // is kept for the terminator.
        if (peer.token.empty() || peer.token.size() > kIdSize - 1)
            throw std::invalid_argument("a peer token has 1..39 bytes");
        peer.knife = static_cast<std::int32_t>(pm.integer("knife", kInt32Min, kInt32Max, 0));
        peer.sessionPlayer = static_cast<int>(pm.integer("sessionPlayer", 1, 2, 2));
        if (const json* script = pm.array("script", kMaxScriptSteps)) {
            for (std::size_t i = 0; i < script->size(); ++i) {
                const Members sm(script->at(i), pm.name("script") + "[" + std::to_string(i) + "].");
                ScriptStep st;
                st.atMs = sm.integer("atMs", 0, kMaxDelayMs, 0);
                st.action = sm.text("action", kNameBytes, "relay");
                if (st.action != "relay" && st.action != "leave" && st.action != "peerGone" &&
                    st.action != "close")
                    throw std::invalid_argument("a script step is relay, leave, peerGone or close");
                st.subtype = static_cast<std::int32_t>(sm.integer("subtype", kInt32Min, kInt32Max, 0));
                st.data = dataFrom(sm, "data");
                peer.script.push_back(st);
            }
        }
        p.peer = peer;
    }
    policies_[static_cast<std::int32_t>(*code)] = p;
    // Lets sessions held so far pair as soon as the mode becomes "auto". A change to "bot" or
    // "peer" acts only on later joins; those already queued stay there.
    tryPair(static_cast<std::int32_t>(*code));
}

void MatchHub::setOptions(const json& j) {
    const Members m(j);
    // An option left out keeps its current value. Both are read before either is stored, so a bad
    // second one changes nothing.
    const bool peerGone = m.boolean("peerGone", peerGoneOnLeave_);
    const bool relayLeft = m.boolean("relayLeftOnDrop", relayLeftOnDrop_);
    peerGoneOnLeave_ = peerGone;
    relayLeftOnDrop_ = relayLeft;
}

void MatchHub::addReplyDelay(const json& j) {
    const Members m(j);
    ReplyDelay d;
    const auto reply = m.text("reply", kNameBytes);
    if (!reply) throw std::invalid_argument("reply is missing");
    d.reply = replyCode(*reply);
    d.delayMs = static_cast<int>(m.integer("delayMs", 0, kMaxDelayMs, 0));
    d.withhold = m.boolean("withhold", false);
    d.sticky = m.boolean("sticky", false);
    // A rule that is not sticky must match at least once, so 0 is accepted only with "sticky",
    // where the count is not used.
    d.remaining = static_cast<int>(m.integer("times", d.sticky ? 0 : 1, kMaxTimes, 1));
    // Without a token the rule applies to every session.
    if (m.has("token")) d.token = tokenFrom(m, "token");
    delays_.push_back(d);
}

void MatchHub::setCounts(const json& j) {
    const Members m(j);
    const bool automatic = m.boolean("auto", false);
    std::map<std::int32_t, std::int32_t> counts;
    if (m.has("counts")) {
        const Members cm = m.object("counts");
        for (const auto& [key, n] : m.find("counts")->items()) {
            const auto code = parseInt32(key);
            if (!code || *code < 1 || *code > 20)
                throw std::invalid_argument("count keys are channel codes 1..20");
            counts[*code] = static_cast<std::int32_t>(readInteger(n, cm.name(key.c_str()), 0, kInt32Max));
        }
    }
    const auto text = m.text("text", kTextSize - 1);
    // Checked whole; now applied.
    if (automatic) {
        countOverrides_.clear();
        countText_.reset();
    }
    // Merges into earlier overrides unless "auto" cleared them just above: counts of {"3": 7} with
    // "auto" leave channel 3 as the only override. While a fixed text is set, these numbers do not
    // show.
    for (const auto& [code, n] : counts) countOverrides_[code] = n;
    if (text) countText_ = *text;
}

void MatchHub::addRelayFilter(const json& j) {
    const Members m(j);
    RelayFilter f;
    f.subtype = static_cast<std::int32_t>(m.integer("subtype", kInt32Min, kInt32Max, 0));
    f.action = m.text("action", kNameBytes, "");
    if (f.action != "drop" && f.action != "delay" && f.action != "duplicate" && f.action != "rewrite")
        throw std::invalid_argument("action must be drop, delay, duplicate or rewrite");
    f.delayMs = static_cast<int>(m.integer("delayMs", 0, kMaxDelayMs, 0));
    if (const json* d = m.array("data", 4)) {
        // A null keeps the relay's own float, so [null, 5] rewrites only the second one.
        for (std::size_t i = 0; i < d->size(); ++i)
            if (!d->at(i).is_null()) f.data[i] = readFloat(d->at(i), "data[" + std::to_string(i) + "]");
    }
    f.sticky = m.boolean("sticky", false);
    f.remaining = static_cast<int>(m.integer("times", f.sticky ? 0 : 1, kMaxTimes, 1));
    if (m.has("from")) f.fromToken = tokenFrom(m, "from");
    filters_.push_back(f);
}

void MatchHub::inject(const json& j) {
    const Members m(j);
    Session& s = target(m);
    const bool direct = m.boolean("direct", true);
    // Raw bytes need not form a record. They skip the delay rules and coalescing, go straight to
    // the transport, and are journaled as "raw"; a pending split still applies to them.
    if (m.has("hex")) {
        const auto bytes = hexDecode(m.text("hex", 2 * kMaxInjectBytes, ""));
        if (!bytes || bytes->empty()) throw std::invalid_argument("hex must be non-empty hexadecimal");
        json e = {{"kind", "match"}, {"session", s.id},          {"dir", "out"},
                  {"raw", true},     {"hex", hexEncode(*bytes)}, {"size", bytes->size()}};
        journal_.add(std::move(e));
        WriteOptions options = std::exchange(s.splitNext, {});
        transport_.send(s.id, *bytes, options);
        return;
    }
    const Members rm = m.object("record");
    Record r = makeRecord(static_cast<std::int32_t>(rm.integer("proc", kInt32Min, kInt32Max, 0)),
                          static_cast<std::int32_t>(rm.integer("value1", kInt32Min, kInt32Max, 0)),
                          static_cast<std::int32_t>(rm.integer("value2", kInt32Min, kInt32Max, 0)));
    // The hex form can fill all 40 bytes and so produce an id without terminator, which the plain
    // "id" cannot, being limited to 39.
    if (rm.has("idHex")) {
        const auto id = hexDecode(rm.text("idHex", 2 * kIdSize, ""));
        if (!id) throw std::invalid_argument("idHex holds at most 40 bytes");
        std::copy(id->begin(), id->end(), r.id.begin());
    } else {
        r.setId(rm.text("id", kIdSize - 1, ""));
    }
    // Only one source fills the text field: textHex comes first, then text, then data.
    if (rm.has("textHex")) {
        const auto text = hexDecode(rm.text("textHex", 2 * kTextSize, ""));
        if (!text) throw std::invalid_argument("textHex holds at most 128 bytes");
        std::copy(text->begin(), text->end(), r.text.begin());
    } else if (rm.has("text")) {
        r.setText(rm.text("text", kTextSize - 1, ""));
    } else if (rm.has("data")) {
        const auto d = dataFrom(rm, "data");
        for (int i = 0; i < 4; ++i) r.setData(i, d[static_cast<std::size_t>(i)]);
    }
    // A direct record skips the delay rules, but writeRecord still applies a pending coalesce or
    // split.
    if (direct)
        writeRecord(s.id, packRecord(r));
    else
        sendRecord(s, r);
}

void MatchHub::splitNext(const json& j) {
    const Members m(j);
    Session& s = target(m);
    // The range leaves at least one byte on each side of the cut.
    const auto at = m.integer("at", 1, static_cast<std::int64_t>(kRecordSize) - 1, 90);
    const auto gapMs = m.integer("gapMs", 0, kMaxGapMs, 50);
    s.splitNext = {static_cast<std::size_t>(at), static_cast<int>(gapMs)};
}

void MatchHub::coalesceNext(const json& j) {
    // Stays set until two records have gone out together, or until the first has waited 200 ms
    // alone.
    target(Members(j)).coalesceNext = true;
}

void MatchHub::drop(const json& j) {
    const Members m(j);
    Session& s = target(m);
    const std::string mode = m.text("mode", kNameBytes, "close");
    if (mode != "close" && mode != "reset") throw std::invalid_argument("mode must be close or reset");
    removeFromQueue(s);
    // Called while the link is intact. The later onClosed finds the session Closed and does not
    // tell the partner again.
    partnerGone(s, relayLeftOnDrop_);
    closeSession(s, false, mode == "reset", "dropped by the test");
}

// Plays one script step at once, by the same rules as a scheduled one; a script still running
// carries on beside it.
void MatchHub::peerSend(const json& j) {
    const Members m(j);
    Session& s = target(m);
    if (s.fakePartner.empty()) throw std::invalid_argument("the session is not paired with a scripted peer");
    ScriptStep st;
    st.action = m.text("action", kNameBytes, "relay");
    if (st.action != "relay" && st.action != "leave" && st.action != "peerGone" && st.action != "close")
        throw std::invalid_argument("action must be relay, leave, peerGone or close");
    st.subtype = static_cast<std::int32_t>(m.integer("subtype", kInt32Min, kInt32Max, 0));
    st.data = dataFrom(m, "data");
    runPeerStep(s.id, s.fakePartner, st);
}

// Clears rules only. Sessions, queues and timers stay, so a record already delayed still goes out,
// and held sessions wait for the next join or setPolicy on their channel.
void MatchHub::resetControls() {
    policies_.clear();
    delays_.clear();
    filters_.clear();
    countOverrides_.clear();
    countText_.reset();
    peerGoneOnLeave_ = true;
    relayLeftOnDrop_ = false;
}

// A session that is closing but not yet reported closed by the transport is listed under "live"
// with the state "closed".
json MatchHub::sessions() const {
    json live = json::array();
    for (const auto& [id, s] : sessions_) {
        live.push_back({{"session", id},
                        {"kind", s.kind == Kind::Match   ? "match"
                                 : s.kind == Kind::Count ? "count"
                                                         : "unknown"},
                        {"state", stateName(static_cast<int>(s.state))},
                        {"token", toLenientUtf8(s.token)},
                        {"code", s.code},
                        {"knife", s.knife},
                        {"partner", s.partner},
                        {"peer", toLenientUtf8(s.fakePartner)},
                        {"player", s.playerNumber}});
    }
    json closed = json::array();
    for (const auto& c : closed_)
        closed.push_back({{"session", c.id},
                          {"token", toLenientUtf8(c.token)},
                          {"code", c.code},
                          {"state", "closed"},
                          {"reason", c.reason}});
    return {{"live", live}, {"closed", closed}};
}

// Delays and filters are given as numbers of rules still in force, since used-up ones are erased.
// The count text is computed now, as a query would get it.
json MatchHub::controls() const {
    json policies = json::object();
    for (const auto& [code, p] : policies_)
        policies[std::to_string(code)] = {{"mode", p.mode},
                                          {"player1", p.newcomerIsPlayer1 ? "newcomer" : "waiting"}};
    return {{"policies", policies},         {"delays", delays_.size()},
            {"filters", filters_.size()},   {"countText", toLenientUtf8(onlineCountText())},
            {"peerGone", peerGoneOnLeave_}, {"relayLeftOnDrop", relayLeftOnDrop_}};
}

}  // namespace devserver
