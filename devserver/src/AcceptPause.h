// What an accept loop does when accept() fails. Out of descriptors or memory (EMFILE, ENFILE,
// ENOBUFS, ENOMEM), or failing for any reason that outlasts one connection, the pending
// connection stays in the listen queue and retrying at once would fail again in a busy loop: the
// loop stops watching the listener for a short pause instead. Only a connection that failed on
// its own (aborted by its client, refused by a filter) is simply passed over. Every failure is
// logged at most once per period, with the count of those muted since.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace devserver {

class AcceptPause {
  public:
    static constexpr std::int64_t kPauseMs = 100;
    static constexpr std::int64_t kLogPeriodMs = 10000;

    // After accept() failed with err at nowMs (milliseconds on any steady clock). True when the
    // loop should stop accepting until resumeAtMs(); false when it may take the next connection.
    // EAGAIN and EINTR are not failures: don't call.
    bool onFailure(int err, std::int64_t nowMs, const std::function<void(const std::string&)>& log,
                   const std::string& who) {
        const bool pause = err != ECONNABORTED && err != EPROTO && err != EPERM;
        if (nowMs - lastLogMs_ >= kLogPeriodMs) {
            std::string line = who + ": accept: " + std::strerror(err);
            if (pause) line += "; pausing accepts";
            if (muted_ > 0) line += " (" + std::to_string(muted_) + " more failures since the last report)";
            if (log) log(line);
            lastLogMs_ = nowMs;
            muted_ = 0;
        } else {
            ++muted_;
        }
        if (pause) {
            paused_ = true;
            resumeAtMs_ = nowMs + kPauseMs;
        }
        return pause;
    }

    bool paused() const { return paused_; }
    std::int64_t resumeAtMs() const { return resumeAtMs_; }
    void resume() { paused_ = false; }

  private:
    bool paused_ = false;
    std::int64_t resumeAtMs_ = 0;
    std::int64_t lastLogMs_ = -kLogPeriodMs;
    std::uint64_t muted_ = 0;
};

}  // namespace devserver
