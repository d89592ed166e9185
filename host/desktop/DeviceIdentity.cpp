#include "desktop/DeviceIdentity.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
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

enum class Found { Missing, Good, Bad };

Found read(const std::string& path, DeviceIdentity& id) {
    std::ifstream in(path);
    if (!in) return errno == ENOENT ? Found::Missing : Found::Bad;
    id = {};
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
        return Found::Bad;
    return Found::Good;
}

// The identity written whole (owner-only) to a temporary file of this process's own beside the
// identity file. Its name, or "" when the folder cannot be written.
std::string writeTemporary(const std::string& path, const DeviceIdentity& id) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + randomHex(4);
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        std::string text =
            "token=" + id.token + "\naccount=" + id.accountId + "\nname=" + id.accountName + "\n";
        bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (ok) return temporary;
        ::unlink(temporary.c_str());
        return {};
    }
    return {};
}

void syncFolder(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Holds an exclusive lock on the folder while a bad identity file is replaced, so that two
// processes that both found it bad end up with one new identity.
class FolderLock {
  public:
    explicit FolderLock(const std::string& dir)
        : _fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (_fd >= 0)
            while (::flock(_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (_fd >= 0) ::close(_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int _fd;
};

}  // namespace

std::optional<DeviceIdentity> DeviceIdentity::loadOrCreate(const std::string& dir, std::string& error,
                                                           std::string* warning) {
    std::string folder = dir.empty() ? "." : dir;
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kFileName;
    auto cannotKeep = [&] {
        error = "cannot keep the device identity in " + path;
        return std::nullopt;
    };

    DeviceIdentity id;
    // The file is only ever published whole (a finished temporary file linked or renamed into
    // place), so a reader sees nothing, a bad file or a good one. A few rounds cover a file
    // that is replaced while it is read.
    for (int round = 0; round < 20; ++round) {
        Found found = read(path, id);
        if (found == Found::Good) return id;

        DeviceIdentity made;
        made.token = randomHex(16);
        made.accountId = "desktop-" + randomHex(8);
        made.accountName = "Desktop player";
        std::string temporary = writeTemporary(path, made);
        if (temporary.empty()) return cannotKeep();

        if (found == Found::Missing) {
            // link() never replaces: the first process to publish wins, the others read its file.
            int linked = ::link(temporary.c_str(), path.c_str());
            int why = errno;
            ::unlink(temporary.c_str());
            if (linked == 0) {
                syncFolder(folder);
                return made;
            }
            if (why != EEXIST) return cannotKeep();
            continue;
        }

        // A bad file: replaced under the folder's lock, unless another process replaced it first.
        FolderLock lock(folder);
        if (read(path, id) == Found::Good) {
            ::unlink(temporary.c_str());
            return id;
        }
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            ::unlink(temporary.c_str());
            return cannotKeep();
        }
        syncFolder(folder);
        if (warning) *warning = "the device identity in " + path + " could not be read; a new one was made";
        return made;
    }
    return cannotKeep();
}

}  // namespace desktop
