/*
 * Backs the platform's random numbers, message boxes, URL opening and logging with desktop means.
 * Log lines go through toFile, which stamps and bounds them, and then to the console depending on
 * their level and on whether a file is open. One mutex covers the log file and console writes,
 * another the seeded generator. Text for message boxes and refused addresses is flattened to one
 * line before printing.
 */
#include "desktop/DesktopPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace desktop {

namespace {

std::string oneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

// The prefix has to be given in lower case, since only the characters of s are folded.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= s.size()) return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Runs xdg-open on the URL without a shell and without waiting for it (a grandchild, so that no
// zombie is left behind).
bool spawnOpener(const std::string& url) {
    pid_t child = fork();
    if (child < 0) return false;
    // The first child exits at once, so the waitpid below is short and the opener is left to be
    // reaped by the system.
    if (child == 0) {
        if (fork() == 0) {
            int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
            // _exit skips the exit handlers and stdio flushing, which would otherwise act on state
            // copied from the game.
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // True says only that the first child exited normally, not that xdg-open was found or opened a
    // page.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool DesktopPlatform::isWebUrl(const std::string& url) {
    size_t rest = startsWithNoCase(url, "https://") ? 8 : startsWithNoCase(url, "http://") ? 7 : 0;
    if (rest == 0 || url.size() == rest) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

void DesktopPlatform::seedRandom(uint64_t seed) {
    std::lock_guard<std::mutex> lock(_randomMutex);
    // Seeding again replaces the generator, so the same seed restarts the same sequence.
    _seeded.emplace(seed);
}

uint32_t DesktopPlatform::random32() {
    {
        std::lock_guard<std::mutex> lock(_randomMutex);
        // The high half: the generator's best bits. mt19937_64 is the same on every standard library.
        if (_seeded) return static_cast<uint32_t>((*_seeded)() >> 32);
    }
    return engine::Platform::random32();
}

void DesktopPlatform::messageBox(const std::string& text, const std::string& title) {
    _out << "message box: " << oneLine(title) << ": " << oneLine(text) << std::endl;
    // The queued box keeps its line breaks; only the printed copy is flattened.
    if (_showsBoxes) _boxes.push_back({title, text});
}

bool DesktopPlatform::openURL(const std::string& url) {
    if (!isWebUrl(url)) {
        _out << "open URL: refused (not an http or https address): " << oneLine(url) << std::endl;
        return false;
    }
    _out << "open URL: " << url << std::endl;
    // With _opensUrls off the address is only printed, and the call still reports success.
    return !_opensUrls || spawnOpener(url);
}

namespace {

std::string tagged(const std::string& tag, const std::string& line) {
    return tag.empty() ? line : "[" + tag + "] " + line;
}

// "14:03:27.512 " in local time: when a line of the log file was written.
std::string timeStamp() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm t{};
    localtime_r(&tv.tv_sec, &t);
    char out[32];
    std::snprintf(out, sizeof out, "%02d:%02d:%02d.%03d ", t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<int>(tv.tv_usec / 1000));
    return out;
}

}  // namespace

bool DesktopPlatform::openLogFile(const std::string& path, std::string& error) {
    std::lock_guard<std::mutex> lock(_logMutex);
    if (_file.is_open()) _file.close();
    // ENOENT just means there was no earlier log. A rename that fails otherwise fills error, yet
    // the function can still return true, so callers need to look at both.
    if (std::rename(path.c_str(), (path + ".1").c_str()) != 0 && errno != ENOENT) {
        error = "cannot keep the previous log " + path + " as " + path + ".1: " + std::strerror(errno);
        // Started afresh all the same, so that it stays bounded.
    }
    _file.open(path, std::ios::out | std::ios::trunc);
    _fileBytes = 0;
    _fileFull = false;
    if (!_file) {
        error = "cannot write the log file " + path;
        return false;
    }
    return true;
}

// The caller must hold _logMutex, as log and warn do.
void DesktopPlatform::toFile(const std::string& text) {
    if (!_file.is_open() || _fileFull) return;
    std::string line = timeStamp() + text + "\n";
    // The count includes the 13-character stamp and the newline, so "hi" takes 16 bytes. The first
    // line that would pass the limit is replaced by the notice, and shorter ones after it are
    // dropped too.
    if (_fileBytes + line.size() > kMaxLogBytes) {
        _file << timeStamp() << "log: the log passed " << kMaxLogBytes
              << " bytes; the rest of this run is not kept" << std::endl;
        _fileFull = true;
        return;
    }
    _fileBytes += line.size();
    _file << line << std::flush;
}

void DesktopPlatform::log(const std::string& tag, const std::string& line) {
    std::string text = tagged(tag, line);
    std::lock_guard<std::mutex> lock(_logMutex);
    toFile(text);
    // A full file still counts as open, so without _verbose later log lines appear nowhere, while
    // warn still reaches the console.
    if (_verbose || !_file.is_open()) _console << text << std::endl;
}

void DesktopPlatform::warn(const std::string& tag, const std::string& line) {
    std::string text = tagged(tag, line);
    std::lock_guard<std::mutex> lock(_logMutex);
    toFile(text);
    _console << text << std::endl;
}

}  // namespace desktop
