/*
 * Turns the command line into a HostOptions and settles which country the host answers.
 * parseOptions walks the arguments once, hands values that need checking to small parsers that
 * take the whole text or refuse it, and stops at the first bad one with a line in error. Rules
 * that tie flags to each other are tested after the walk, so flags may come in any order.
 * chooseCountry works on the parsed options, so it belongs after parseOptions, and it turns to the
 * environment only when no country was given.
 */
#include "desktop/HostOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace desktop {

namespace {

// Accepts a number only when strtod used up the whole text: '2.5' passes, '5s' stops at the 's'
// and is refused. The isfinite test is needed because strtod also reads 'nan', which would slip
// past both range comparisons. out is untouched on failure.
bool parseSeconds(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > 86400)
        return false;
    out = v;
    return true;
}

// Splits at the first 'x': '540x960' gives 540 and 960, while '540x960x2' leaves '960x2' for the
// height and fails the digit test. width may already be written when the height is refused, so the
// results count only on true.
bool parseSize(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    auto number = [](const std::string& s, int& out) {
        // Five digits at most keep the number within what atoi can hold; '99999' gets through here
        // and is turned down by the range below.
        if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::atoi(s.c_str());
        return out >= 16 && out <= 8192;
    };
    return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

// A decimal number 0..2^64-1, digits only.
bool parseSeed(const std::string& text, uint64_t& out) {
    // The largest seed has 20 digits. The digit test matters because strtoull would accept a minus
    // sign and wrap the number round; 99999999999999999999 passes here but overflows, and is
    // caught by errno below.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0) return false;
    out = v;
    return true;
}

// What the game stores and sends as DEVICE_TOKEN: visible ASCII, and short enough for the save
// file's owner field (262 characters).
bool validToken(const std::string& token) {
    if (token.empty() || token.size() > 262) return false;
    // The range starts at 0x21, so a space is refused along with control characters and non-ASCII
    // bytes.
    for (unsigned char c : token)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

}  // namespace

std::optional<std::string> normaliseCountry(const std::string& code) {
    if (code.size() != 2) return std::nullopt;
    std::string out;
    for (char c : code) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return std::nullopt;
        out += c;
    }
    return out;
}

std::optional<std::string> localeCountry() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        // language[_TERRITORY][.codeset][@modifier]; the first variable that is set decides.
        std::string locale(value);
        size_t under = locale.find('_');
        // With LC_ALL=C and LANG=ko_KR.UTF-8 the answer is nullopt: LC_ALL is set but has no '_',
        // and LANG is not asked.
        if (under == std::string::npos) return std::nullopt;
        // The '_' may be the last character: substr then gives an empty string, which
        // normaliseCountry refuses.
        return normaliseCountry(locale.substr(under + 1, 2));
    }
    return std::nullopt;
}

std::string chooseCountry(const HostOptions& options) {
    // Taken as it stands, since parseOptions stores only a code that normaliseCountry has passed.
    if (!options.country.empty()) return options.country;
    if (auto fromLocale = localeCountry()) return *fromLocale;
    return "KR";
}

// options is filled as the walk goes, so after false it still holds what came before the bad flag.
// A flag given twice keeps the later value. --help only sets its field: the walk goes on, and a
// later mistake still fails.
bool parseOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Takes the argument after flag and moves i onto it, so that the loop's own ++i passes to
        // the next flag: in '--seed 7 --mute', i goes from 0 to 1 here and the loop resumes at 2.
        // A value beginning with '--' is taken like any other. An empty one is refused, which lets
        // an empty string in HostOptions mean that the flag was not given.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = flag + ": needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (flag == "--headless") {
            options.headless = true;
        } else if (flag == "--mute") {
            options.mute = true;
        } else if (flag == "--verbose") {
            options.verbose = true;
        } else if (flag == "--realtime") {
            options.realtime = true;
        } else if (flag == "--seed") {
            if (!value(v)) return false;
            uint64_t seed = 0;
            if (!parseSeed(v, seed)) {
                error = "--seed: expected a whole number from 0 to 18446744073709551615, got '" + v + "'";
                return false;
            }
            options.seed = seed;
        } else if (flag == "--play") {
            if (!value(v)) return false;
            auto policy = parsePlayPolicy(v);
            if (!policy) {
                error = "--play: expected idle, safe or reckless, got '" + v + "'";
                return false;
            }
            options.play = policy;
        } else if (flag == "--help" || flag == "-h") {
            options.help = true;
        } else if (flag == "--seconds") {
            if (!value(v)) return false;
            double s = 0;
            if (!parseSeconds(v, s)) {
                error = "--seconds: expected a number of seconds from 0 to 86400, got '" + v + "'";
                return false;
            }
            options.seconds = s;
        } else if (flag == "--screenshot") {
            if (!value(options.screenshot)) return false;
        } else if (flag == "--dump-tree") {
            if (!value(options.dumpTree)) return false;
        } else if (flag == "--input") {
            if (!value(options.input)) return false;
        } else if (flag == "--country") {
            if (!value(v)) return false;
            auto code = normaliseCountry(v);
            if (!code) {
                error = "--country: expected a two-letter country code such as KR, got '" + v + "'";
                return false;
            }
            options.country = *code;
        } else if (flag == "--device-token") {
            if (!value(v)) return false;
            if (!validToken(v)) {
                // Unlike the messages for other malformed values, this one leaves out the given
                // text, so that a token is not printed.
                error = "--device-token: expected 1 to 262 visible ASCII characters";
                return false;
            }
            options.deviceToken = v;
        } else if (flag == "--writable") {
            if (!value(options.writable)) return false;
        } else if (flag == "--assets") {
            if (!value(options.assets)) return false;
        } else if (flag == "--font") {
            if (!value(options.font)) return false;
        } else if (flag == "--window") {
            if (!value(v)) return false;
            if (!parseSize(v, options.width, options.height)) {
                error = "--window: expected WIDTHxHEIGHT in pixels (16 to 8192 each), got '" + v + "'";
                return false;
            }
        } else {
            error = "unknown option '" + flag + "' (see --help)";
            return false;
        }
    }
    // Tests whether --seconds was given, not its value: '--seconds 0' satisfies it. When both
    // files are asked for, the message names --screenshot.
    if ((!options.screenshot.empty() || !options.dumpTree.empty()) && !options.seconds) {
        error = std::string(!options.screenshot.empty() ? "--screenshot" : "--dump-tree") +
                ": needs --seconds S (the game time of the frame)";
        return false;
    }
    if (options.realtime && !options.fixedStep()) {
        error =
            "--realtime: needs --headless, --screenshot or --dump-tree (a window keeps to the clock anyway)";
        return false;
    }
    return true;
}

// Names match exactly, in lower case. A new policy needs its name here, in the --play message of
// parseOptions and in usage().
std::optional<PlayPolicy> parsePlayPolicy(const std::string& name) {
    if (name == "idle") return PlayPolicy::Idle;
    if (name == "safe") return PlayPolicy::Safe;
    if (name == "reckless") return PlayPolicy::Reckless;
    return std::nullopt;
}

// Adjacent strings join into one literal, so each line carries its own newline. Nothing ties the
// text to parseOptions: flag names and the seed range are repeated by hand, and a change there
// needs one here.
std::string usage() {
    return "usage: quillet [options]\n"
           "  Starts the game in a window (mouse = touch, Escape = back).\n"
           "\n"
           "  --headless          no window, no drawing and no sound device; with --seconds S it\n"
           "                      steps S seconds of game time at a fixed 1/60 s as fast as it can\n"
           "  --seconds S         stop after S seconds of game time\n"
           "  --screenshot FILE   write the frame at S seconds as a PNG (drawn offscreen: no display\n"
           "                      needed); needs --seconds\n"
           "  --dump-tree FILE    write the node tree at S seconds as JSON; needs --seconds\n"
           "  --input FILE        feed timed input, one step a line at T seconds: 'T x y' (a tap at\n"
           "                      design point x, y), 'T back' (the back key), 'T drag x1 y1 x2 y2 [S]',\n"
           "                      'T text STRING', 'T key return|backspace [N]'; '#' starts a comment\n"
           "  --country CC        the country code the host answers (default: the locale's region,\n"
           "                      else KR)\n"
           "  --device-token T    the device token the host answers (default: one made on first run\n"
           "                      and kept in the writable folder)\n"
           "  --writable DIR      the writable folder (default: $XDG_DATA_HOME/quillet or\n"
           "                      ~/.local/share/quillet)\n"
           "  --assets DIR        the resource root (default: the build's placeholder art)\n"
           "  --font FILE         the font for all text (default: $QUILLET_FONT, else Noto Sans CJK)\n"
           "  --window WxH        window or screenshot size in pixels (default 540x960 for a window,\n"
           "                      720x1280 for a screenshot)\n"
           "  --mute              no sound\n"
           "  --verbose           the game's log on standard error too (it is always written to\n"
           "                      quillet.log in the writable folder; warnings always show)\n"
           "\n"
           "Test tools:\n"
           "  --seed N            start the game's random source from N (0 to 2^64-1), so that a run\n"
           "                      can be repeated; the device identity is still made at random\n"
           "  --realtime          with --headless (or --screenshot, --dump-tree): every frame takes its\n"
           "                      1/60 s of wall time, so that two programs can play each other\n"
           "  --play POLICY       a stand-in player touches the screen whenever a knife of its own is\n"
           "                      ready in a match: idle (never throws), safe (throws only when its\n"
           "                      knife would meet no stuck knife on the way in) or reckless (throws\n"
           "                      at once); outside a match it does nothing, and --input still works\n"
           "\n"
           "Settings (environment): QUILLET_WEB_API (base URL of the web API), QUILLET_MATCH_SERVER\n"
           "(host:port, port 3333 when omitted), QUILLET_REQUEST_KEY (16 ASCII characters),\n"
           "QUILLET_REQUEST_IV (32 hexadecimal digits), QUILLET_FONT.\n";
}

}  // namespace desktop
