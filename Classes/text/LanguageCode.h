// The game's display languages, and the first one a new player gets from the device.
#pragma once

#include "engine/Language.h"

// Saved with the options as a plain int; every text table has one row per code, row = code - 1.
enum LanguageCode : int {
    LangEnglish = 1,
    LangKorean = 2,
    LangJapanese = 3,
    LangChinese = 4,  // traditional characters
    LangIndonesian = 5,
    LangPortuguese = 6,
    LangRussian = 7,
    LangSpanish = 8,
};

constexpr int kLanguageCount = 8;

// The language a new save block starts with. Chinese in any script gets the traditional row, and
// nothing maps to Indonesian: players pick it on the options screen.
LanguageCode languageCodeFromDevice(engine::LanguageType device);
