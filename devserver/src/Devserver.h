// The whole devserver: the web API and its control surface on one HTTP port, the match server on
// another, sharing one player registry and one journal.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Codec.h"
#include "HttpLimits.h"
#include "Journal.h"

namespace devserver {

struct Options {
    std::string host = "127.0.0.1";
    int webPort = 8480;
    int matchPort = 3333;
    CipherSettings cipher;
    std::string statePath;                        // empty: state kept in memory only
    std::function<void(const std::string&)> log;  // one line per request and session event; null: stderr
    HttpLimits http;                              // the web port's sizes, deadlines and threads
    std::size_t journalMaxEntries = Journal::kDefaultMaxEntries;
    std::size_t journalMaxBytes = Journal::kDefaultMaxBytes;
};

enum class StartFailure {
    None,
    State,       // the state file cannot be read, or nothing can be written beside it
    StateInUse,  // another devserver holds the state file
    Listen,      // a port cannot be bound
};

class Devserver {
  public:
    explicit Devserver(Options options);
    ~Devserver();
    Devserver(const Devserver&) = delete;
    Devserver& operator=(const Devserver&) = delete;

    // Takes the state file (locks it, checks it can be written, loads it), binds both ports and
    // starts serving; false with a reason (and what failed) otherwise.
    bool start(std::string* error, StartFailure* failure = nullptr);
    void stop();
    int webPort() const;
    int matchPort() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
