// Shape and content rules of the text tables: what every language must keep so that a popup or a
// quest row reads right and no text can break a label or a printf.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/Utf8.h"
#include "text/TextTable.h"

namespace {

// Indexed by table row, which is the language code minus one: Korean is code 2 and row 1. A
// language added to the tables needs a name here too, or its entry is null and where() would build
// a string from it.
const char* const languageNames[kLanguageCount] = {"en", "ko", "ja", "zh", "id", "pt", "ru", "es"};

// The row counts from 0, unlike the language codes, and for popupMessages the column is the popup
// code. The text points into the table and may be null until a test has checked it.
struct Cell {
    const char* table;
    int row;
    int column;
    const char* text;
};

// Every language-dependent cell, table by table.
void forEachCell(const std::function<void(const Cell&)>& visit) {
    for (int row = 0; row < kLanguageCount; ++row) {
        for (int c = 0; c < kQuestKindCount; ++c) visit({"questKindTitles", row, c, questKindTitles[row][c]});
        for (int c = 0; c < kQuestStepTextCount; ++c)
            visit({"questStepTexts", row, c, questStepTexts[row][c]});
        for (int c = 0; c < kPopupMessageCount; ++c) visit({"popupMessages", row, c, popupMessages[row][c]});
    }
}

// The first row is English. Tables are told apart by the name forEachCell passes, and a name not
// matched here is read as popupMessages, so a new table needs its own branch.
const char* englishOf(const Cell& cell) {
    if (std::strcmp(cell.table, "questKindTitles") == 0) return questKindTitles[0][cell.column];
    if (std::strcmp(cell.table, "questStepTexts") == 0) return questStepTexts[0][cell.column];
    return popupMessages[0][cell.column];
}

// Names a cell in failure output, for example popupMessages[ko][28].
std::string where(const Cell& cell) {
    return std::string(cell.table) + "[" + languageNames[cell.row] + "][" + std::to_string(cell.column) + "]";
}

// The printf conversions of a text, in order ("%%" is a literal and not listed; a lone '%' at the
// end is listed as "%", so it never matches a real conversion).
std::vector<std::string> printfConversions(const std::string& s) {
    // "%d%% of %s" gives {"%d", "%s"}: the doubled percent sign is skipped as a pair, so its
    // second half cannot start a conversion.
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') continue;
        if (i + 1 < s.size() && s[i + 1] == '%') {
            ++i;
            continue;
        }
        // Flags, width, precision and length letters are passed over to reach the conversion
        // letter, so "%-5.2lf" stays one entry. A space counts as a flag, so an undoubled percent
        // sign in "50% off" is listed as "% o".
        size_t j = i + 1;
        while (j < s.size() && std::strchr("0123456789$-+ #'.*hlLjzt", s[j]) != nullptr) ++j;
        // When the text ends before a conversion letter, only what is there is taken, so "%5" at
        // the end is listed as "%5".
        out.push_back(s.substr(i, j < s.size() ? j - i + 1 : j - i));
        // Leaves i on the conversion letter, and the loop's own step then moves past it.
        i = j;
    }
    return out;
}

// Counts matches that do not overlap, so "aa" is found once in "aaa". The part must not be empty,
// since the search would then never move forward.
int countOf(const std::string& s, const std::string& part) {
    int n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size())) ++n;
    return n;
}

// The length test comes first because the unsigned subtraction would wrap for a text shorter than
// the tail.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(TextTable, FixedStringsAreExact) {
    struct Case {
        const char* name;
        const char* actual;
        const char* expected;
    };
    // Texts are compared byte for byte, wording and punctuation included, so a change to one of
    // these cells must be made here as well. The first index is the row, 0 for English and 1 for
    // Korean. Neighbouring literals join into one string.
    const Case cases[] = {
        {"title en 0", questKindTitles[0][0], "Shop buy quest"},
        {"title en 2", questKindTitles[0][2], "Level achievement quest"},
        {"step en 3", questStepTexts[0][3], "Buy a Energy in a shop"},
        {"step en 27", questStepTexts[0][27], "Achieve Level 99"},
        {"step en 39", questStepTexts[0][39], "You have completed the quest."},
        {"popup en 0", popupMessages[0][0],
         "Network connection is being delayed.\nPlease try again in a few minutes."},
        {"popup en 13", popupMessages[0][13],
         "Numbers of ENERGY you hold is insufficient.\nDo you want to charge?\n(When you see the ad video, "
         "disk "
         "will be charged)."},
        {"popup en 28", popupMessages[0][28], "Having fun with 'Spinfall' please evaluate us.\n(+5000 COIN)"},
        {"popup en 32", popupMessages[0][32], "Searching for opponents"},
        {"step ko 27", questStepTexts[1][27], "레벨 100 달성하기"},
        {"popup ko 1", popupMessages[1][1], "Spinfall를 종료하시겠습니까?"},
        {"popup ko 6", popupMessages[1][6], "Spinfall을 재미있게 즐기셨다면 리뷰를 남겨주세요."},
        {"popup ko 13", popupMessages[1][13],
         "보유하고 있는 ENERGY수가 부족합니다.\n충전하시겠습니까?\n(동영상광고를 보시면 무료로 충전 "
         "가능합니다.)"},
        {"popup ko 21", popupMessages[1][21],
         "보유하고 있는 COIN수가 부족합니다.\n충전하시겠습니까?\n(동영상광고를 보시면 무료로 충전 "
         "가능합니다.)"},
        {"popup ko 28", popupMessages[1][28], "Spinfall을 재미있게 즐기셨다면 리뷰를 남겨주세요.\n(+5 Disk)"},
        {"sound 0", effectSoundFiles[0], "sound/item_donut.mp3"},
        {"sound 6", effectSoundFiles[6], "sound/coin_ani.wav"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.actual, nullptr) << c.name;
        EXPECT_STREQ(c.actual, c.expected) << c.name;
    }
}

TEST(TextTable, EveryCellIsPresentAndOnlyTheUnusedPopupsAreEmpty) {
    // These seven codes, 7 to 11, 24 and 27, must be empty in every language.
    auto unusedPopup = [](int code) { return (code >= 7 && code <= 11) || code == 24 || code == 27; };
    forEachCell([&](const Cell& cell) {
        // Inside the lambda a failed ASSERT leaves only this visit, so the walk goes on and
        // reports other missing cells too.
        ASSERT_NE(cell.text, nullptr) << where(cell);
        const bool mustBeEmpty = std::strcmp(cell.table, "popupMessages") == 0 && unusedPopup(cell.column);
        // Comparing the two flags checks both directions: a used cell left empty fails, and so
        // does an unused popup that has been given a text.
        EXPECT_EQ(cell.text[0] == '\0', mustBeEmpty) << where(cell);
    });
    for (int n = 0; n < kEffectSoundCount; ++n) {
        ASSERT_NE(effectSoundFiles[n], nullptr) << n;
        EXPECT_EQ(std::strncmp(effectSoundFiles[n], "sound/", 6), 0) << n;
    }
}

TEST(TextTable, TextsAreCleanUtf8WithTheEnglishPrintfConversions) {
    forEachCell([&](const Cell& cell) {
        const std::string s = cell.text;
        EXPECT_TRUE(engine::utf8::isValid(s)) << where(cell);
        // Read as unsigned, the bytes of Korean or Russian letters are 0x80 and above and pass. As
        // signed characters they could be negative and look like control bytes.
        for (unsigned char c : s) {
            EXPECT_TRUE(c >= 0x20 || c == '\n') << where(cell) << " holds control byte " << int(c);
        }
        // The unused popups are empty, and front() and back() need at least one character.
        if (!s.empty()) {
            EXPECT_FALSE(std::isspace(static_cast<unsigned char>(s.front()))) << where(cell);
            EXPECT_FALSE(std::isspace(static_cast<unsigned char>(s.back()))) << where(cell);
        }
        // The order counts as well as the set. If English has "%s" then "%d", a translation with
        // the two swapped would read the arguments wrongly when formatted.
        EXPECT_EQ(printfConversions(s), printfConversions(englishOf(cell))) << where(cell);
    });
}

TEST(TextTable, LineBreaksFollowEachLanguagesLayout) {
    // Popups whose break count differs from English: {language, code, breaks}.
    struct Exception {
        int language;
        int code;
        int breaks;
    };
    // Keyed by language code, not by row. Russian popup 13 has one break where English has two,
    // and Chinese popup 12 has none where English has one.
    const Exception exceptions[] = {
        {LangIndonesian, 0, 0}, {LangPortuguese, 0, 0}, {LangRussian, 0, 0},  {LangChinese, 12, 0},
        {LangChinese, 13, 1},   {LangChinese, 21, 1},   {LangRussian, 13, 1}, {LangRussian, 21, 1},
    };
    // Spanish is settled first, so an entry for it in the exceptions would have no effect. A
    // language without an entry follows English: Japanese popup 0 expects one break, while
    // Indonesian popup 0 expects none.
    auto expectedBreaks = [&](int language, int code) {
        if (language == LangSpanish) return code == 28 ? 1 : 0;
        for (const Exception& e : exceptions) {
            if (e.language == language && e.code == code) return e.breaks;
        }
        return countOf(popupMessages[0][code], "\n");
    };
    // English itself breaks only these popups.
    int englishBreaks[kPopupMessageCount] = {};
    englishBreaks[0] = englishBreaks[2] = englishBreaks[12] = englishBreaks[28] = 1;
    englishBreaks[13] = englishBreaks[21] = 2;
    // English needs its own check, because the walk below takes its expected counts from the same
    // English texts and would accept any number of breaks there.
    for (int code = 0; code < kPopupMessageCount; ++code) {
        EXPECT_EQ(countOf(popupMessages[0][code], "\n"), englishBreaks[code]) << "en " << code;
    }
    forEachCell([&](const Cell& cell) {
        const bool popup = std::strcmp(cell.table, "popupMessages") == 0;
        // Adding 1 turns the row into the language code that expectedBreaks takes. Quest titles
        // and steps must stay on one line.
        const int expected = popup ? expectedBreaks(cell.row + 1, cell.column) : 0;
        EXPECT_EQ(countOf(cell.text, "\n"), expected) << where(cell);
    });
}

TEST(TextTable, QuestStepsCarryTheirCounts) {
    // The number each step column names; 0 marks a text without a number.
    const int counts[kQuestStepTextCount] = {
        0,  0,  0,  0,  0,  3,  5,  10, 20, 30, 50, 70, 100, 200, 300, 0,  5,  10, 15,  20,
        30, 40, 50, 60, 70, 80, 90, 99, 0,  10, 20, 30, 40,  50,  60,  70, 80, 90, 100, 0,
    };
    for (int row = 0; row < kLanguageCount; ++row) {
        for (int column = 0; column < kQuestStepTextCount; ++column) {
            int expected = counts[column];
            if (row == LangKorean - 1 && column == 27) expected = 100;  // the Korean chain ends at 100
            std::vector<int> numbers;
            const std::string s = questStepTexts[row][column];
            // Collects each run of ASCII digits as one number, so "Achieve Level 99" gives {99}. A
            // grouped number such as "1,000" would split into 1 and 0 and fail.
            for (size_t i = 0; i < s.size();) {
                if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
                    ++i;
                    continue;
                }
                size_t end = i;
                while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
                numbers.push_back(std::stoi(s.substr(i, end - i)));
                i = end;
            }
            // The whole list is compared, so a second number in a text fails as surely as a wrong
            // one, and a column marked 0 must hold no digits.
            const std::vector<int> want = expected ? std::vector<int>{expected} : std::vector<int>{};
            EXPECT_EQ(numbers, want) << languageNames[row] << " column " << column << ": " << s;
        }
        // The four "completed" columns say the same thing.
        for (int kind = 1; kind < kQuestKindCount; ++kind) {
            // A section's start plus its step count is its "completed" column, for level 16 + 12 =
            // 28. The shop section starts at column 0, so its step count alone, 4, gives the
            // column to compare with.
            EXPECT_STREQ(questStepTexts[row][questSectionStart[kind] + questSectionSteps[kind]],
                         questStepTexts[row][questSectionSteps[0]])
                << languageNames[row] << " kind " << kind;
        }
    }
}

TEST(TextTable, TitleAndItemWordsStayAsTheGameShowsThem) {
    for (int row = 0; row < kLanguageCount; ++row) {
        const bool korean = row == LangKorean - 1;
        for (int code : {1, 6, 28}) {
            EXPECT_NE(std::strstr(popupMessages[row][code], "Spinfall"), nullptr)
                << languageNames[row] << code;
        }
        for (int code : {6, 28}) {
            // Popups 6 and 28 put the title in single quotes in every language but Korean, where
            // the quoted form must be absent.
            EXPECT_EQ(std::strstr(popupMessages[row][code], "'Spinfall'") != nullptr, !korean)
                << languageNames[row] << code;
        }
        // Korean popup 28 ends in a different reward, which FixedStringsAreExact pins.
        if (!korean) {
            EXPECT_TRUE(endsWith(popupMessages[row][28], "\n(+5000 COIN)")) << languageNames[row];
        }
    }

    // Item words by popup; Spanish names them in Spanish, Korean writes the knife of 18 and 19 in
    // Korean, and Chinese, Portuguese and Russian call the gem of 22 a diamond.
    struct Uses {
        int code;
        std::vector<std::string> words;
    };
    const Uses uses[] = {{12, {"ENERGY", "COIN"}}, {13, {"ENERGY"}}, {14, {"ENERGY"}},
                         {15, {"COIN"}},           {16, {"GEM"}},    {17, {"ENERGY"}},
                         {18, {"KNIFE"}},          {19, {"KNIFE"}},  {20, {"ITEM"}},
                         {21, {"COIN"}},           {22, {"GEM"}}};
    // The order of the tests matters. Spanish returns before the rules for popup 22, so its gem
    // stays GEMA. Any word without a Spanish branch, as ITEM is now, becomes ARTÍCULO, so a new
    // word in the uses list needs its own branch.
    auto wordFor = [](int language, int code, const std::string& word) -> std::string {
        if (language == LangSpanish) {
            if (word == "ENERGY") return "ENERGÍA";
            if (word == "COIN") return "MONEDA";
            if (word == "GEM") return "GEMA";
            if (word == "KNIFE") return "CUCHILLO";
            return "ARTÍCULO";
        }
        if (language == LangKorean && word == "KNIFE") return "나이프";
        if (code == 22 && language == LangChinese) return "鑽石";
        if (code == 22 && language == LangPortuguese) return "DIAMANTE";
        if (code == 22 && language == LangRussian) return "АЛМАЗ";
        return word;
    };
    for (int language = LangEnglish; language <= LangSpanish; ++language) {
        for (const Uses& use : uses) {
            for (const std::string& word : use.words) {
                const std::string want = wordFor(language, use.code, word);
                // The search is case-sensitive, so "Coin" does not satisfy COIN.
                EXPECT_NE(std::string(popupMessages[language - 1][use.code]).find(want), std::string::npos)
                    << languageNames[language - 1] << " popup " << use.code << " lacks " << want;
            }
        }
    }
    // Where English says "disk" in 13, the other languages (Korean apart) name the energy again.
    for (int language = LangJapanese; language <= LangSpanish; ++language) {
        const std::string s = popupMessages[language - 1][13];
        EXPECT_GE(countOf(s, wordFor(language, 13, "ENERGY")), 2) << languageNames[language - 1];
        // Both spellings are counted because countOf tells upper and lower case apart.
        EXPECT_EQ(countOf(s, "disk") + countOf(s, "Disk"), 0) << languageNames[language - 1];
    }
}

TEST(TextTable, OutsideIndexesStayInsideTheTables) {
    struct Step {
        int kind;
        int step;
        int column;
    };
    // The step is held between 0 and the section's step count, then added to the section start.
    // Level step 13 gives 16 + 12 = 28 and step -3 gives 16. An unknown kind goes to the nearest
    // end: 7 is read as ad, start 29, and -1 as shop, so step 2 stays column 2.
    const Step steps[] = {
        {0, 0, 0},   {0, 4, 4},     {0, 5, 4},    // shop: four steps, then "completed"
        {1, 9, 14},  {1, 10, 15},   {1, 99, 15},  // battle
        {2, 11, 27}, {2, 12, 28},   {2, 13, 28},  // level: the twelfth step is "Achieve Level 99"
        {3, 10, 39}, {3, 1000, 39},               // ad: never past the last column
        {2, -3, 16}, {7, 0, 29},    {-1, 2, 2},   // negative steps and unknown kinds
    };
    for (const Step& s : steps) {
        EXPECT_EQ(questStepColumn(s.kind, s.step), s.column) << s.kind << "/" << s.step;
    }

    // Codes 1 to 8 map to rows 0 to 7. Codes outside that range, such as 0, 9 or -1, fall back to
    // row 0, English.
    const int rows[][2] = {{1, 0}, {2, 1}, {8, 7}, {0, 0}, {9, 0}, {-1, 0}, {1 << 30, 0}};
    for (const auto& [language, row] : rows) EXPECT_EQ(textRow(language), row) << language;
}
