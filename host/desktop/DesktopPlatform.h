// The engine's outside services on a desktop: the message box is printed and, in a window, shown
// over the game until it is dismissed; a URL is printed, and opened with xdg-open only when it is
// http or https and the host has a window.
//
// The game's log (Platform::log) goes to the log file (openLogFile: "quillet.log" in the writable
// folder, started afresh at each start with the previous run's kept as "quillet.log.1"), and to the
// console only when verbose. Warnings (Platform::warn), lines for the person at the console, always
// go to the console and to the log file. Without a log file, log lines go to the console. Both may
// be called from any thread.
//
// The random source is the system's strong one until seedRandom: from then on random32 gives the
// same numbers, in the same order, for the same seed (from any thread, one at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "engine/Platform.h"

namespace desktop {

class DesktopPlatform : public engine::Platform {
  public:
    struct MessageBox {
        std::string title, text;
    };

    // out takes the printed message boxes and URLs; console the warnings (and the log when verbose).
    DesktopPlatform(std::ostream& out, std::ostream& console) : _out(out), _console(console) {}

    // The cap on one run's log file; past it one line says so and the rest of the run's log is not
    // kept (the console still gets the warnings).
    static constexpr size_t kMaxLogBytes = 8 * 1024 * 1024;

    // Starts the log file at path: a previous file is kept as path + ".1" (replacing an older one).
    // False, with a line in error, when it cannot be opened.
    bool openLogFile(const std::string& path, std::string& error);
    // Log lines also on the console (--verbose).
    void setVerbose(bool on) { _verbose = on; }

    // Whether URLs are really opened (only a host with a window does).
    void setOpensUrls(bool on) { _opensUrls = on; }
    // Whether message boxes wait on screen to be dismissed (only a host with a window has one).
    void setShowsMessageBoxes(bool on) { _showsBoxes = on; }

    // Every later random32 comes from a generator started from seed (--seed).
    void seedRandom(uint64_t seed);

    uint32_t random32() override;
    void messageBox(const std::string& text, const std::string& title) override;
    bool openURL(const std::string& url) override;
    void log(const std::string& tag, const std::string& line) override;
    void warn(const std::string& tag, const std::string& line) override;

    // The message box on screen, if any, and its dismissal.
    const MessageBox* currentMessageBox() const { return _boxes.empty() ? nullptr : &_boxes.front(); }
    void dismissMessageBox() {
        if (!_boxes.empty()) _boxes.pop_front();
    }

    // Whether a URL may be handed to the system's opener: http or https, nothing unprintable.
    static bool isWebUrl(const std::string& url);

  private:
    void toFile(const std::string& text);

    std::ostream& _out;
    std::ostream& _console;
    std::mutex _logMutex;  // SDL may log from its own threads
    std::ofstream _file;
    size_t _fileBytes = 0;
    bool _fileFull = false;
    bool _verbose = false;
    std::deque<MessageBox> _boxes;
    std::mutex _randomMutex;
    std::optional<std::mt19937_64> _seeded;
    bool _opensUrls = false, _showsBoxes = false;
};

}  // namespace desktop
