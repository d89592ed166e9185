// Recording stand-ins for the engine's seams to the outside world, for tests: a platform with a
// settable clock and a record of every outside effect, and an audio backend that records every
// call. EngineFixture (Testing.h) installs both.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/Audio.h"
#include "engine/Platform.h"

namespace engine::testing {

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
    std::vector<std::string> warnings;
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
    // Warnings are log lines too (hasLogLine finds them), and are also kept apart.
    void warn(const std::string& tag, const std::string& line) override;
    void directorEnded() override { ++directorEndCount; }
    void exitProcess(int status) override { exitStatuses.push_back(status); }

  private:
    std::deque<uint32_t> _random;
    uint32_t _lcg = 12345;
};

// Records every call, on top of the silent backend's music-channel state.
class RecordingAudioBackend : public SilentAudioBackend {
  public:
    struct Call {
        // "preload", "effect", "stopEffects", "music", "stopMusic", "pause", "resume", "end"
        std::string what;
        std::string file;
        bool loop = false;
    };
    std::vector<Call> calls;

    // How many times this file was played as an effect (or as music with music = true).
    int countPlays(const std::string& file, bool music = false) const;

    void preloadEffect(const std::string& file) override;
    int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stopAllEffects() override;
    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    void pauseAll() override;
    void resumeAll() override;
    void end() override;
};

}  // namespace engine::testing
