// The two save files and the rules that run on the game's clock: "game4.dat" (the local profile and
// options, bound to the device token) and "game3.dat" (the daily check-in streak and the clock
// offset), each the raw image of one member group; the daily check-in; the energy regained while
// away and the energy clock.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include "engine/FileUtils.h"
#include "engine/Platform.h"
#include "lobby/MainView.h"
#include "scene/GameScene.h"
#include "text/LanguageCode.h"

using namespace engine;

namespace {

constexpr int64_t kDaySeconds = 86400;
constexpr int kEnergyPeriod = 1801;

}  // namespace

// ============================================================================================
// Save files
// ============================================================================================

std::string GameScene::savePath(const char* name) const {
    return FileUtils::getInstance()->getWritablePath() + name;
}

namespace {

// Reads up to size bytes; a short file leaves the rest as it was (zero). False when it did not open.
bool readBlock(const std::string& path, void* block, size_t size) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    size_t n = std::fread(block, 1, size, f);
    (void)n;
    std::fclose(f);
    return true;
}

// The whole block goes to a temporary file beside the real one, which then replaces it, so a
// crash mid-write never leaves a short file. The files are the player's own (the profile carries
// the device token): owner read and write only, whatever the folder allows. A file that cannot be
// written is left as it was; the first failure of each file is said once at the console.
void writeBlock(const std::string& path, const char* name, const void* block, size_t size) {
    std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0;
    int error = fd < 0 ? errno : 0;
    if (ok) {
        const char* bytes = static_cast<const char*>(block);
        size_t done = 0;
        while (ok && done < size) {
            ssize_t n = ::write(fd, bytes + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
        if (!ok) error = errno;
    }
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (ok) return;
    if (fd >= 0) std::remove(temp.c_str());
    static std::set<std::string> told;
    if (told.insert(name).second)
        warn("cannot save %s in the writable folder (%s); the game goes on, but the file stays as it was",
             name, std::strerror(error ? error : EIO));
}

// A device clock further than this from the server's at the first run is not believed: the game's
// clock then falls back to the device's (and a stored offset that large is a damaged file).
constexpr int64_t kMaxClockOffset = 20LL * 36525 * kDaySeconds / 100;  // twenty years

bool believableOffset(int64_t offset) {
    return offset >= -kMaxClockOffset && offset <= kMaxClockOffset;
}

}  // namespace

void GameScene::saveData() {
    writeBlock(savePath("game4.dat"), "game4.dat", &saveBlock, sizeof saveBlock);
}

void GameScene::saveData2() {
    writeBlock(savePath("game3.dat"), "game3.dat", &dailyBlock, sizeof dailyBlock);
}

// The profile counts only when it carries this device's token; otherwise it starts afresh.
void GameScene::readData() {
    std::memset(&saveBlock, 0, sizeof saveBlock);
    bool opened = readBlock(savePath("game4.dat"), &saveBlock, sizeof saveBlock);
    // The token is the text within the field's 263 bytes; a field with no terminator holds none.
    size_t ownerLength = strnlen(saveBlock.ownerToken, sizeof saveBlock.ownerToken);
    // The field keeps at most 262 characters of the token, so that is what is compared.
    std::string owner = deviceToken.substr(0, sizeof saveBlock.ownerToken - 1);
    if (opened && ownerLength > 4 && owner == std::string(saveBlock.ownerToken, ownerLength)) {
        saveBlock.reserved2 = 0;
        checkLoadedProfile();
        return;
    }
    // A fresh profile for this device. The bytes not set here (reserved0, the token field after
    // its terminator, spare) keep what was read: the file changes only where the profile does.
    std::memcpy(saveBlock.ownerToken, owner.data(), owner.size());
    saveBlock.ownerToken[owner.size()] = '\0';
    saveBlock.optionSwitch3 = 1;
    saveBlock.optionSwitch1 = 1;
    saveBlock.effectSoundOn = 1;
    saveBlock.language = systemLanguage;
    saveBlock.knifeIndex = 0;
    std::memset(saveBlock.reserved, 0, sizeof saveBlock.reserved);
    saveBlock.rated = 0;
    saveBlock.reserved2 = 0;
    saveBlock.lastEnergyTime = serverNow;
    energyTicks = 0;
    energyCountdown = kEnergyPeriod;
    saveData();
}

// Fields of a loaded profile that index tables or feed the clock take their default when they are
// out of range: a language outside 1..8, a knife outside the catalogue, and an energy credit time
// outside the calendar the game's clock can show (the years 1970 to 9999).
void GameScene::checkLoadedProfile() {
    constexpr int64_t kLastSecondOf9999 = 253402300799;
    if (saveBlock.language < 1 || saveBlock.language > kLanguageCount) saveBlock.language = systemLanguage;
    if (saveBlock.knifeIndex < 0 || saveBlock.knifeIndex >= kKnifeKinds) saveBlock.knifeIndex = 0;
    if (saveBlock.lastEnergyTime < 0 || saveBlock.lastEnergyTime > kLastSecondOf9999)
        saveBlock.lastEnergyTime = serverNow;
}

// The game's clock is the server's shifted by the device clock's offset measured at the first run
// (and kept in the file for every later start). When the server's time could not be read, or the
// device's clock is beyond belief, the game's clock is the device's and no offset is applied.
void GameScene::readData2() {
    std::memset(&dailyBlock, 0, sizeof dailyBlock);
    bool opened = readBlock(savePath("game3.dat"), &dailyBlock, sizeof dailyBlock);
    if (opened && (dailyBlock.day < 0 || dailyBlock.day > 8)) dailyBlock.day = 0;
    if (serverClockBad) {
        useDeviceClock();  // the stored offset stays as it was, for the next sane reply
        return;
    }
    if (opened && believableOffset(dailyBlock.clockOffset)) {
        shiftClock(dailyBlock.clockOffset);
        return;
    }
    // The first run on this device, or a stored offset beyond belief: measured now.
    auto localNow = static_cast<int64_t>(platform().now());
    int64_t offset = localNow - serverNow;
    if (!believableOffset(offset)) {
        useDeviceClock();
        offset = 0;
    }
    dailyBlock.clockOffset = static_cast<int32_t>(offset);
    shiftClock(offset);
    if (!opened) {
        dailyBlock.day = 0;
        dailyBlock.lastCheckDay = 0;
    }
    saveData2();
}

void GameScene::shiftClock(int64_t offset) {
    serverNow += offset;
    todayEnd += offset;
}

// Now and the last second of today, on the device's clock.
void GameScene::useDeviceClock() {
    auto now = static_cast<std::time_t>(platform().now());
    std::tm day = platform().localTime(now);
    day.tm_hour = 23;
    day.tm_min = 59;
    day.tm_sec = 59;
    day.tm_isdst = 0;
    serverNow = now;
    todayEnd = static_cast<int64_t>(platform().makeLocalTime(day));
}

// ============================================================================================
// Daily check-in and energy regeneration
// ============================================================================================

void GameScene::dateCheck() {
    int64_t last = dailyBlock.lastCheckDay;  // sign-extended
    int64_t today = todayEnd;
    int64_t now = serverNow;
    if (last == today) return;
    if (last < 0) {
        dailyBlock.lastCheckDay = static_cast<int32_t>(today);
        saveData2();
        return;
    }
    if (dailyBlock.day == 0) {
        dailyBlock.day = 1;
    } else if (now > last && now < last + kDaySeconds) {
        dailyBlock.day = dailyBlock.day + 1 == 9 ? 1 : dailyBlock.day + 1;
    } else if (now > last + kDaySeconds) {
        dailyBlock.day = 1;
    }
    dailyBlock.lastCheckDay = static_cast<int32_t>(today);
    if (mainView) mainView->createDateCheckView();
    saveData2();
}

// The energy regained while the game was closed, credited in one transaction. Everything is
// worked out in 64 bits from values of any range, so no file or reply can make it overflow.
void GameScene::restartDuration() {
    energyCountdown = kEnergyPeriod;
    int64_t now = serverNow;
    if (energy < maxEnergy) {
        int64_t elapsed = 0;
        if (__builtin_sub_overflow(now, saveBlock.lastEnergyTime, &elapsed))
            elapsed = saveBlock.lastEnergyTime < 0 ? INT64_MAX : INT64_MIN;
        int64_t gained = elapsed / kEnergyPeriod;
        int64_t room = int64_t(maxEnergy) - energy;
        if (gained >= room) {
            gained = room;
        } else if (elapsed % kEnergyPeriod > 0) {
            energyCountdown = static_cast<int32_t>(kEnergyPeriod - elapsed % kEnergyPeriod);
        }
        if (elapsed > 1800) {
            saveBlock.lastEnergyTime = now;
            energyTicks = 0;
        }
        if (gained > 0)
            doGetChangeValue(ProcEnergy, static_cast<int>(std::min<int64_t>(gained, INT32_MAX)),
                             StateEnergyRegen);
    } else {
        saveBlock.lastEnergyTime = now;
        energyTicks = 0;
    }
    saveData();
}

void GameScene::startTimer() {
    schedule(&GameScene::setTime, 1.0f);
}

void GameScene::setTime(float) {
    ++energyTicks;
    if (energy >= maxEnergy) {
        energyCountdown = kEnergyPeriod;
        return;
    }
    --energyCountdown;
    // The countdown never exceeds 1801 s, so the text fits its 11 bytes.
    int shown = std::clamp(energyCountdown, 0, kEnergyPeriod);
    std::snprintf(energyTimeText, sizeof energyTimeText, " (%02d:%02d)", shown / 60 % 100, shown % 60);
    if (energyCountdown <= 0) {
        doGetChangeValue(ProcEnergy, 1, StateEnergyRegen);
        energyCountdown = kEnergyPeriod;
        saveBlock.lastEnergyTime += kEnergyPeriod;
        energyTicks = 0;
        saveData();
    }
}
