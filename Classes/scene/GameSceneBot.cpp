// The bot: when no player turns up the client plays a bot, which is always player 2 and throws
// like an online opponent whose knives arrive as incoming knives. It aims at a gap between the
// stuck knives wide enough for its knife and its difficulty; when none is, it aims at the widest
// gap and its knife is marked to fail (then touching a stuck knife loses it the round). Its
// knife lands at the aimed point relative to the stuck knives as they stood when it aimed; the
// throw window only decides when it throws.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/Platform.h"
#include "match/MiniKnifeCountView.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"

using namespace engine;

namespace {

// At most this many stuck angles are collected (entries 0..99 of botGapAngles hold them and the
// closing 360; entries 100..199 the candidate aim points).
constexpr int kMostStuck = 99;
constexpr int kFirstCandidate = 100;

}  // namespace

// The bot's next throw after a pause: short while it throws three knives a turn, longer later.
void GameScene::playBot() {
    botArmed = false;
    if (!gameActive) return;
    float delay = knivesPerTurn == 3 ? static_cast<float>(random32() % 15) / 10.0f
                                     : static_cast<float>(random32() % 40) / 10.0f + 1.0f;
    scheduleOnce(&GameScene::shotBot, delay);
}

void GameScene::shotBot(float) {
    if (!gameActive || myTurn || !botMode) return;
    for (float& v : botGapAngles) v = 0;

    int n = 0;
    for (int i = 0; i < knifeCount && i < 100 && n < kMostStuck; ++i)
        if (knives[i]->state == KnifeStuck) botGapAngles[n++] = knives[i]->angle;
    botGapAngles[n] = 360;
    for (int pass = 0; pass <= n; ++pass)
        for (int j = 0; j < n; ++j)
            if (botGapAngles[j] > botGapAngles[j + 1]) std::swap(botGapAngles[j], botGapAngles[j + 1]);

    int knife = (opponentKnife >= 0 && opponentKnife < kKnifeKinds) ? opponentKnife : 0;
    float width = static_cast<float>((knifeItems[knife].hitTrim + 1) / 5 + 22);
    float needed = width + 2 * botDifficulty;

    float widest = 0, fallback = 0;
    int candidates = 0;
    for (int k = 0; k <= n; ++k) {
        float upper = k < n ? botGapAngles[k + 1] : botGapAngles[0];
        float gap = k < n ? botGapAngles[k + 1] - botGapAngles[k] : botGapAngles[0];
        if (gap > widest) {
            widest = gap;
            fallback = upper - static_cast<float>(random32() % 9);
        }
        if (gap > needed) {
            int room = static_cast<int>(gap - width - 2);
            int e = room >= 1 ? static_cast<int>(random32() % static_cast<uint32_t>(room)) : 0;
            botGapAngles[kFirstCandidate + candidates++] = upper - static_cast<float>(e + 15);
        }
    }

    if (candidates > 0) {
        float pick = botGapAngles[kFirstCandidate + random32() % static_cast<uint32_t>(candidates)];
        botAngle = mTargetAngle - pick;
        if (botAngle < 0) botAngle += 360;
        isBotFail = false;
        log("isBotFail = false");
        log("mTargetAngle = %f", mTargetAngle);
        log("botAngle2 = %f", pick);
        log("botAngle = %f", botAngle);
    } else {
        botAngle = mTargetAngle - fallback;
        if (botAngle < 0) botAngle += 360;
        isBotFail = true;
        log("isBotFail = true");
    }
    if (botAngle < 0) log("error");
    botJitter = static_cast<float>(random32() % 50);
    botArmed = true;
}

// Waits for the target to reach the window after the aim (ahead of it in the direction the
// target turns), and never throws while the target spins fast.
void GameScene::botWindow(float delta) {
    if (!botArmed || std::fabs(delta) > 10) return;
    float b;
    if (delta >= 0) {
        b = botAngle + botJitter;
        if (b > 360) b -= 360;
    } else {
        b = botAngle - botJitter;
        if (b < 0) b += 360;
    }
    float t = mTargetAngle;
    bool inWindow = b < 340 ? (b < t && t < b + 20) : (t > b || t < 20);
    if (!inWindow || knifeCount < 0 || knifeCount >= 100) return;

    botArmed = false;
    KnifeSprite* knife = knives[knifeCount];
    knife->setState(KnifeReady);
    knife->setData2(360, 249, botAngle);
    int before = botThrown;
    botThrown += 1;
    if (miniKnifeCountView) miniKnifeCountView->setKnifeCount(2 - before);
}
