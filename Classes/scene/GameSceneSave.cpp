// The two save files and the rules that run on the game's clock: "game4.dat" (the local profile and
// options, bound to the device token) and "game3.dat" (the daily check-in streak and the clock
// offset), each the raw image of one member group; the daily check-in; the energy regained while
// away and the energy clock.
#include <algorithm>
#include <cstdio>
#include <cstring>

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
// crash mid-write never leaves a short file. A folder that cannot be written is left alone.
void writeBlock(const std::string& path, const void* block, size_t size) {
    std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return;
    bool ok = std::fwrite(block, 1, size, f) == size;
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) std::remove(temp.c_str());
}

}  // namespace

void GameScene::saveData() {
    writeBlock(savePath("game4.dat"), &saveBlock, sizeof saveBlock);
}

void GameScene::saveData2() {
    writeBlock(savePath("game3.dat"), &dailyBlock, sizeof dailyBlock);
}

void GameScene::readData() {
    std::memset(&saveBlock, 0, sizeof saveBlock);
    bool opened = readBlock(savePath("game4.dat"), &saveBlock, sizeof saveBlock);
    // The token field is read as text: it ends inside its 263 bytes whatever the file says.
    saveBlock.ownerToken[sizeof saveBlock.ownerToken - 1] = '\0';
    size_t ownerLength = std::strlen(saveBlock.ownerToken);
    // The field keeps at most 262 characters of the token, so that is what is compared.
    std::string owner = deviceToken.substr(0, sizeof saveBlock.ownerToken - 1);
    if (opened && ownerLength > 4 && owner == saveBlock.ownerToken) {
        saveBlock.reserved2 = 0;
        // Fields that index tables are checked; an out-of-range one takes its default.
        if (saveBlock.language < 1 || saveBlock.language > kLanguageCount)
            saveBlock.language = systemLanguage;
        if (saveBlock.knifeIndex < 0 || saveBlock.knifeIndex >= kKnifeKinds) saveBlock.knifeIndex = 0;
        return;
    }
    std::memset(saveBlock.ownerToken, 0, sizeof saveBlock.ownerToken);
    std::strncpy(saveBlock.ownerToken, deviceToken.c_str(), sizeof saveBlock.ownerToken - 1);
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

void GameScene::readData2() {
    std::memset(&dailyBlock, 0, sizeof dailyBlock);
    if (readBlock(savePath("game3.dat"), &dailyBlock, sizeof dailyBlock)) {
        if (dailyBlock.day < 0 || dailyBlock.day > 8) dailyBlock.day = 0;
        serverNow += dailyBlock.clockOffset;
        todayEnd += dailyBlock.clockOffset;
        return;
    }
    auto localNow = static_cast<int64_t>(platform().now());
    dailyBlock.clockOffset = static_cast<int32_t>(localNow - serverNow);
    serverNow += dailyBlock.clockOffset;
    todayEnd += dailyBlock.clockOffset;
    dailyBlock.day = 0;
    dailyBlock.lastCheckDay = 0;
    saveData2();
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

void GameScene::restartDuration() {
    energyCountdown = kEnergyPeriod;
    int64_t now = serverNow;
    if (energy < maxEnergy) {
        int64_t elapsed = now - saveBlock.lastEnergyTime;
        int64_t gained = elapsed / kEnergyPeriod;
        if (energy + gained >= maxEnergy) {
            gained = maxEnergy - energy;
        } else if (elapsed % kEnergyPeriod > 0) {
            energyCountdown = static_cast<int32_t>(kEnergyPeriod - elapsed % kEnergyPeriod);
        }
        if (elapsed > 1800) {
            saveBlock.lastEnergyTime = now;
            energyTicks = 0;
        }
        if (gained > 0) doGetChangeValue(ProcEnergy, static_cast<int>(gained), StateEnergyRegen);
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
