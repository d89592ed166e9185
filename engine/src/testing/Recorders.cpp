/*
 * Stands in for the platform and the audio output during tests. Calls are written to containers
 * that a test reads back, and answers come from values the test sets beforehand. Time depends on a
 * fixed offset and random numbers on a queue and a seedable state, so a run can be repeated
 * exactly. The audio half notes a call first and then, for playback, pausing and stopping music,
 * passes it on to the silent backend.
 */
#include "engine/testing/Recorders.h"

#include <cstdio>

namespace engine::testing {

std::tm RecordingPlatform::localTime(std::time_t t) {
    // Shifting first and then splitting as UTC ignores the time zone of the machine. With an
    // offset of 3600, time 0 gives 01:00 on 1 January 1970.
    std::time_t shifted = t + utcOffsetSeconds;
    std::tm out{};
    gmtime_r(&shifted, &out);
    return out;
}

std::time_t RecordingPlatform::makeLocalTime(std::tm fields) {
    // The zone has no daylight saving, so the flag does not matter.
    fields.tm_isdst = 0;
    // Inverse of localTime: timegm reads the fields as UTC, so 01:00 on 1 January 1970 gives 3600
    // - 3600 = 0.
    return timegm(&fields) - utcOffsetSeconds;
}

uint32_t RecordingPlatform::random32() {
    // Queued values are used up first, in order, and leave the generator state untouched.
    if (!_random.empty()) {
        uint32_t v = _random.front();
        _random.pop_front();
        return v;
    }
    _lcg = _lcg * 1664525u + 1013904223u;
    return _lcg;
}

void RecordingPlatform::messageBox(const std::string& text, const std::string& title) {
    messageBoxes.push_back({text, title});
}

bool RecordingPlatform::openURL(const std::string& url) {
    openedURLs.push_back(url);
    return openURLResult;
}

void RecordingPlatform::log(const std::string& tag, const std::string& line) {
    logLines.emplace_back(tag, line);
    if (echoLog) std::fprintf(stderr, "%s: %s\n", tag.c_str(), line.c_str());
}

void RecordingPlatform::warn(const std::string& tag, const std::string& line) {
    // A warning lands in both lists, so hasLogLine finds it too. Only the log entry keeps the tag.
    warnings.push_back(line);
    log(tag, line);
}

// Looks at the line text, not the tag. An empty fragment matches as soon as anything has been
// logged.
bool RecordingPlatform::hasLogLine(const std::string& fragment) const {
    for (const auto& [tag, line] : logLines)
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

// Counts requests to play, by the same words that playEffect and playMusic record. Preloads are
// not counted.
int RecordingAudioBackend::countPlays(const std::string& file, bool music) const {
    int n = 0;
    for (const Call& c : calls)
        if (c.file == file && c.what == (music ? "music" : "effect")) ++n;
    return n;
}

void RecordingAudioBackend::preloadEffect(const std::string& file) {
    calls.push_back({"preload", file, false});
}

int RecordingAudioBackend::playEffect(const std::string& file, bool loop, float pitch, float pan,
                                      float gain) {
    calls.push_back({"effect", file, loop});
    return SilentAudioBackend::playEffect(file, loop, pitch, pan, gain);
}

void RecordingAudioBackend::stopAllEffects() {
    calls.push_back({"stopEffects", "", false});
}

void RecordingAudioBackend::playMusic(const std::string& file, bool loop) {
    calls.push_back({"music", file, loop});
    SilentAudioBackend::playMusic(file, loop);
}

void RecordingAudioBackend::stopMusic() {
    calls.push_back({"stopMusic", "", false});
    SilentAudioBackend::stopMusic();
}

void RecordingAudioBackend::pauseAll() {
    calls.push_back({"pause", "", false});
    SilentAudioBackend::pauseAll();
}

void RecordingAudioBackend::resumeAll() {
    calls.push_back({"resume", "", false});
    SilentAudioBackend::resumeAll();
}

void RecordingAudioBackend::end() {
    calls.push_back({"end", "", false});
}

}  // namespace engine::testing
