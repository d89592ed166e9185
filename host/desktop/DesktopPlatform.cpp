#include "desktop/DesktopPlatform.h"

#include <cstdlib>

#include <fcntl.h>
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
    if (child == 0) {
        if (fork() == 0) {
            int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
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

void DesktopPlatform::messageBox(const std::string& text, const std::string& title) {
    _out << "message box: " << oneLine(title) << ": " << oneLine(text) << std::endl;
    if (_showsBoxes) _boxes.push_back({title, text});
}

bool DesktopPlatform::openURL(const std::string& url) {
    if (!isWebUrl(url)) {
        _out << "open URL: refused (not an http or https address): " << oneLine(url) << std::endl;
        return false;
    }
    _out << "open URL: " << url << std::endl;
    return !_opensUrls || spawnOpener(url);
}

void DesktopPlatform::log(const std::string& tag, const std::string& line) {
    if (tag.empty())
        _log << line << std::endl;
    else
        _log << "[" << tag << "] " << line << std::endl;
}

}  // namespace desktop
