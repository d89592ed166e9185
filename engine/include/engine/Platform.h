// Every effect the game has on the world outside the engine goes through one Platform object:
// the wall clock and time zone, the random source, the device language, the message box, the
// open-URL service, vibration, the log, and ending the process. The default is the real system;
// tests install a RecordingPlatform, the desktop host a Platform of its own.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Language.h"

namespace engine {

class Platform {
  public:
    virtual ~Platform();

    // Seconds since the epoch.
    virtual double now();
    // Calendar conversions in the device's time zone (mktime semantics for makeLocalTime).
    virtual std::tm localTime(std::time_t t);
    virtual std::time_t makeLocalTime(std::tm fields);
    // Uniform 32-bit random numbers from the system's strong source.
    virtual uint32_t random32();
    virtual LanguageType systemLanguage();

    virtual void messageBox(const std::string& text, const std::string& title);
    virtual bool openURL(const std::string& url);
    virtual void vibrate(float seconds);
    virtual void log(const std::string& tag, const std::string& line);

    // The director was ended (the game is closing).
    virtual void directorEnded();
    // Ends the process with this status. The real platform does not return.
    virtual void exitProcess(int status);
};

// The platform in use. Never null.
Platform& platform();
// Installs p (not owned; nullptr restores the system platform). Returns the previous one.
Platform* setPlatform(Platform* p);

// Convenience forms used throughout the engine and the game.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logTag(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
uint32_t random32();

// A platform for tests: a settable clock, a fixed time zone, a scripted random source, a chosen
// language, and a record of every outside effect.
class RecordingPlatform : public Platform {
  public:
    struct MessageBoxCall {
        std::string text, title;
    };

    double clock = 1767225600.0;  // 2026-01-01 00:00:00 UTC
    long utcOffsetSeconds = 0;    // the fixed time zone
    LanguageType language = LanguageType::English;
    bool echoLog = false;  // also print log lines to stderr
    bool openURLResult = true;

    std::vector<MessageBoxCall> messageBoxes;
    std::vector<std::string> openedURLs;
    std::vector<float> vibrations;
    std::vector<std::pair<std::string, std::string>> logLines;  // (tag, line)
    int directorEndCount = 0;
    std::vector<int> exitStatuses;

    // Values returned by random32, in order; when empty a fixed linear generator is used.
    void queueRandom(std::initializer_list<uint32_t> values) { _random.insert(_random.end(), values); }
    bool hasLogLine(const std::string& fragment) const;

    double now() override { return clock; }
    std::tm localTime(std::time_t t) override;
    std::time_t makeLocalTime(std::tm fields) override;
    uint32_t random32() override;
    LanguageType systemLanguage() override { return language; }
    void messageBox(const std::string& text, const std::string& title) override;
    bool openURL(const std::string& url) override;
    void vibrate(float seconds) override { vibrations.push_back(seconds); }
    void log(const std::string& tag, const std::string& line) override;
    void directorEnded() override { ++directorEndCount; }
    void exitProcess(int status) override { exitStatuses.push_back(status); }

  private:
    std::deque<uint32_t> _random;
    uint32_t _lcg = 12345;
};

}  // namespace engine
