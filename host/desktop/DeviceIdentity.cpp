#include "desktop/DeviceIdentity.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/Platform.h"

namespace desktop {

namespace {

std::string randomHex(int bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < bytes; i += 4) {
        uint32_t r = engine::random32();
        for (int k = 0; k < 4 && i + k < bytes; ++k, r >>= 8) {
            out += digits[(r >> 4) & 0xF];
            out += digits[r & 0xF];
        }
    }
    return out;
}

bool visibleAscii(const std::string& s, size_t maxLength) {
    if (s.empty() || s.size() > maxLength) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::optional<DeviceIdentity> read(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    DeviceIdentity id;
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "token") id.token = value;
        if (key == "account") id.accountId = value;
        if (key == "name") id.accountName = value;
    }
    // The token is the save file's owner: more than four characters, and at most 262.
    if (id.token.size() <= 4 || !visibleAscii(id.token, 262) || id.token.find(' ') != std::string::npos ||
        !visibleAscii(id.accountId, 128) || !visibleAscii(id.accountName, 128))
        return std::nullopt;
    return id;
}

// Written whole to a temporary file (owner-only), then renamed over the old one.
bool write(const std::string& path, const DeviceIdentity& id) {
    std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::string text = "token=" + id.token + "\naccount=" + id.accountId + "\nname=" + id.accountName + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

}  // namespace

std::optional<DeviceIdentity> DeviceIdentity::loadOrCreate(const std::string& dir, std::string& error,
                                                           std::string* warning) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kFileName;
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        if (auto id = read(path)) return id;
        if (warning) *warning = "the device identity in " + path + " could not be read; a new one was made";
    }
    DeviceIdentity id;
    id.token = randomHex(16);
    id.accountId = "desktop-" + randomHex(8);
    id.accountName = "Desktop player";
    if (!write(path, id)) {
        error = "cannot keep the device identity in " + path;
        return std::nullopt;
    }
    return id;
}

}  // namespace desktop
