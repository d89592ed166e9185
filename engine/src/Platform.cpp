/*
 * Supplies the engine's clock, random numbers, language lookup, dialogs and log output. Callers
 * reach the methods through platform(), which picks the object installed with setPlatform or else
 * a built-in one. The free functions log, warn and logTag format their arguments with vformat and
 * pass the finished line to that object, so the Platform methods never see a format string.
 */
#include "engine/Platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <sys/time.h>

namespace engine {

namespace {

// Built on first use, so code that runs during static initialisation can already call platform().
Platform& systemPlatform() {
    static Platform system;
    return system;
}

Platform* g_platform = nullptr;

std::string vformat(const char* format, va_list args) {
    // Reading a va_list uses it up, so the measuring pass works on a copy and leaves args for the
    // writing pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative count means formatting failed; the caller then gets an empty string.
    if (n < 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    // The extra byte is for the terminating null, which lands on the string's own terminator: for
    // "abc" n is 3 and the limit is 4.
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

LanguageType languageFromLocale(const char* locale) {
    if (!locale || !*locale) return LanguageType::English;
    // The first two bytes hold the language, so "pt_BR.UTF-8" gives "pt". strnlen stops at the end
    // of a one-letter value.
    std::string code(locale, strnlen(locale, 2));
    if (code == "en") return LanguageType::English;
    if (code == "zh") return LanguageType::Chinese;
    if (code == "es") return LanguageType::Spanish;
    if (code == "ru") return LanguageType::Russian;
    if (code == "ko") return LanguageType::Korean;
    if (code == "ja") return LanguageType::Japanese;
    if (code == "pt") return LanguageType::Portuguese;
    if (code == "fr") return LanguageType::French;
    if (code == "de") return LanguageType::German;
    if (code == "it") return LanguageType::Italian;
    return LanguageType::Other;
}

}  // namespace

Platform::~Platform() = default;

double Platform::now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // Whole seconds plus microseconds as a fraction: 10 s and 250000 us give 10.25.
    return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
}

std::tm Platform::localTime(std::time_t t) {
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// Takes the fields by value because mktime normalises them in place; the caller's copy stays as it
// was.
std::time_t Platform::makeLocalTime(std::tm fields) {
    return std::mktime(&fields);
}

uint32_t Platform::random32() {
    static std::random_device device;
    return device();
}

LanguageType Platform::systemLanguage() {
    // The first usable variable wins. "C" and "POSIX" name no language, so they fall through to
    // the next name, and English is the last resort.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value && std::strcmp(value, "C") != 0 && std::strcmp(value, "POSIX") != 0)
            return languageFromLocale(value);
    }
    return LanguageType::English;
}

void Platform::messageBox(const std::string& text, const std::string& title) {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
}

bool Platform::openURL(const std::string& url) {
    std::fprintf(stderr, "open URL: %s\n", url.c_str());
    return false;
}

void Platform::vibrate(float) {}

void Platform::log(const std::string& tag, const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", tag.c_str(), line.c_str());
}

void Platform::warn(const std::string& tag, const std::string& line) {
    log(tag, line);
}

void Platform::directorEnded() {}

void Platform::exitProcess(int status) {
    std::exit(status);
}

Platform& platform() {
    return g_platform ? *g_platform : systemPlatform();
}

// Returns the previous pointer so that a caller can put it back later. Null brings back the
// built-in platform, and nothing is deleted here, so ownership stays with the caller.
Platform* setPlatform(Platform* p) {
    Platform* old = g_platform;
    g_platform = p;
    return old;
}

namespace {
std::string& logTagName() {
    static std::string tag = "app";
    return tag;
}
}  // namespace

void setLogTag(const std::string& tag) {
    logTagName() = tag;
}

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = vformat(format, args);
    va_end(args);
    platform().log(logTagName(), line);
}

void warn(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = vformat(format, args);
    va_end(args);
    platform().warn(logTagName(), line);
}

void logTag(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = vformat(format, args);
    va_end(args);
    platform().log(tag, line);
}

uint32_t random32() {
    return platform().random32();
}

}  // namespace engine
