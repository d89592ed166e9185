/*
 * Maps the device's language to one of the game's own codes through a single switch, with English
 * as the answer for whatever has no case of its own.
 */
#include "text/LanguageCode.h"

LanguageCode languageCodeFromDevice(engine::LanguageType device) {
    switch (device) {
        case engine::LanguageType::Chinese:
            return LangChinese;
        case engine::LanguageType::Spanish:
            return LangSpanish;
        case engine::LanguageType::Russian:
            return LangRussian;
        case engine::LanguageType::Korean:
            return LangKorean;
        case engine::LanguageType::Japanese:
            return LangJapanese;
        case engine::LanguageType::Portuguese:
            return LangPortuguese;
        // Listed by name without a default, so compilers that check enum switches can point out a
        // newly added language.
        case engine::LanguageType::English:
        case engine::LanguageType::French:
        case engine::LanguageType::German:
        case engine::LanguageType::Italian:
        case engine::LanguageType::Other:
            break;
    }
    return LangEnglish;
}
