// The game's language-dependent texts: quest titles, quest step texts and popup messages, one row
// per display language (row = LanguageCode - 1), plus the effect-sound file list.
//
// The tables are constant data, filled before the game starts and never written. The row and
// column helpers below keep reads inside the tables when the index comes from the save file or
// from the server.
#pragma once

#include "text/LanguageCode.h"

constexpr int kQuestKindCount = 4;
constexpr int kQuestStepTextCount = 40;
constexpr int kPopupMessageCount = 34;
constexpr int kEffectSoundCount = 7;

// [row][QuestKind 0..3]
extern const char* const questKindTitles[kLanguageCount][kQuestKindCount];

// [row][column]: one section per quest kind, its step texts followed by one "completed" text.
extern const char* const questStepTexts[kLanguageCount][kQuestStepTextCount];

// [row][popup code 0..33]. Codes 7..11, 24 and 27 are empty in every language.
extern const char* const popupMessages[kLanguageCount][kPopupMessageCount];

// Sound number 0..6; the same files in every language.
extern const char* const effectSoundFiles[kEffectSoundCount];

// First column of each quest kind's section in questStepTexts, and how many steps the kind has.
// Column questSectionStart[k] + questSectionSteps[k] is the kind's "completed" text.
constexpr int questSectionStart[kQuestKindCount] = {0, 5, 16, 29};
constexpr int questSectionSteps[kQuestKindCount] = {4, 10, 12, 10};

// Row of a saved language. A damaged save can hold anything, so values outside 1..8 read English.
constexpr int textRow(int language) {
    return (language >= LangEnglish && language <= LangSpanish) ? language - LangEnglish : 0;
}

// Column of a quest kind's step text. The step comes from the server: it is held to the kind's
// own section, so a step at or past the end reads the "completed" text and never the next kind.
constexpr int questStepColumn(int kind, int step) {
    if (kind < 0) kind = 0;
    if (kind >= kQuestKindCount) kind = kQuestKindCount - 1;
    if (step < 0) step = 0;
    if (step > questSectionSteps[kind]) step = questSectionSteps[kind];
    return questSectionStart[kind] + step;
}
