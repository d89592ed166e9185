// The desktop host's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// How the stand-in player of --play throws (StandInPlayer.h).
enum class PlayPolicy {
    Idle,      // never throws
    Safe,      // throws only when its knife would touch no stuck knife on the way in
    Reckless,  // throws as soon as a knife is ready
};

struct HostOptions {
    bool headless = false;                   // --headless: no window, no drawing, no sound device
    std::optional<double> seconds;           // --seconds S: stop after S seconds of game time
    std::string screenshot;                  // --screenshot FILE: the frame at S seconds as a PNG
    std::string dumpTree;                    // --dump-tree FILE: the node tree at S seconds as JSON
    std::string input;                       // --input FILE: timed taps and back presses
    std::string country;                     // --country CC (upper case)
    std::optional<std::string> deviceToken;  // --device-token T
    std::string writable;                    // --writable DIR ("" = the per-user data folder)
    std::string assets;                      // --assets DIR ("" = the build's placeholder art)
    std::string font;                        // --font FILE ("" = QUILLET_FONT or Noto Sans CJK)
    int width = 0, height = 0;  // --window WxH (0: 540 x 960 for a window, 720 x 1280 for a screenshot)
    bool mute = false;          // --mute: no sound device
    bool verbose = false;       // --verbose: the game's log on the console too (it is always in the log file)
    std::optional<uint64_t> seed;    // --seed N: the game's random source starts from N
    bool realtime = false;           // --realtime: fixed-step frames keep to the wall clock
    std::optional<PlayPolicy> play;  // --play POLICY: a stand-in player throws the knives
    bool help = false;               // --help

    // A run that steps fixed 1/60 s frames as fast as it can and then stops (no window).
    bool fixedStep() const { return headless || !screenshot.empty() || !dumpTree.empty(); }
};

// Reads the arguments (without the program name). False, with one line naming the flag in error,
// when one is unknown, lacks its value or has a malformed one.
bool parseOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error);

// "idle", "safe" or "reckless"; nullopt for anything else.
std::optional<PlayPolicy> parsePlayPolicy(const std::string& name);

// The --help text.
std::string usage();

// A country code as the game takes it: two ASCII letters, upper-cased; nullopt otherwise.
std::optional<std::string> normaliseCountry(const std::string& code);

// The region of the system locale (LC_ALL, LC_MESSAGES, LANG: "ko_KR.UTF-8" gives "KR"), or
// nullopt when it names none.
std::optional<std::string> localeCountry();

// --country, else the locale's region, else "KR".
std::string chooseCountry(const HostOptions& options);

}  // namespace desktop
