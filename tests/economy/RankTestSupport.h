// Support of the rankings, offers and transaction tests: the real game scene with its lobby built
// as the title tap builds it, a fake HTTP transport whose requests the tests answer, and readers
// that turn the rankings screen back into what a player sees.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "economy/RankInfo.h"
#include "economy/RankItem.h"
#include "economy/RankView.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/ui/Layout.h"
#include "lobby/MainView.h"
#include "ui/LoadingView.h"
#include "ui/NumberSprite.h"
#include "ui/PopupView.h"

namespace ranktest {

using engine::Node;
using engine::Sprite;
using engine::Vec2;

// What a number widget shows, as text: "1,234,567". Digit frames are named "<prefix><glyph>.png".
// The rows' widgets make their cells on demand: a cell not made shows nothing.
inline std::string shown(const NumberSprite* n) {
    std::string text;
    for (int i = NumberSprite::kCells - 1; i >= 0; --i) {
        if (!n->cells[i] || !n->cells[i]->isVisible()) continue;
        std::string name = n->cells[i]->getSpriteFrameName();
        std::string glyph = name.substr(name.rfind('_') + 1);
        glyph = glyph.substr(0, glyph.size() - 4);  // ".png"
        text += glyph == "comma" ? "," : glyph;
    }
    return text;
}

// The frame a sprite or a menu item's normal picture shows.
inline std::string frameOf(const Node* n) {
    if (auto* item = dynamic_cast<const engine::MenuItemSprite*>(n)) n = item->getNormalImage();
    auto* s = dynamic_cast<const Sprite*>(n);
    return s ? s->getSpriteFrameName() : "";
}

// One drawn ranking row (or the own block) read back from its nodes.
struct Drawn {
    std::string flag;      // the flag's image file, "" when none is drawn
    std::string place;     // the number that grows to the right ("" when none)
    std::string score;     // the number anchored on its right edge ("" when none)
    std::string nickname;  // the label's text
};

inline Drawn read(Node* parent) {
    Drawn d;
    for (Node* c : parent->getChildren()) {
        if (auto* n = dynamic_cast<NumberSprite*>(c)) {
            (n->getAnchorPoint().x == 0 ? d.place : d.score) = shown(n);
        } else if (auto* l = dynamic_cast<engine::Label*>(c)) {
            d.nickname = l->getString();
        } else if (auto* s = dynamic_cast<Sprite*>(c); s && !s->getFileName().empty()) {
            d.flag = s->getFileName();
        }
    }
    return d;
}

// The rows of the list, top first.
inline std::vector<RankItem*> rowsOf(const RankView* view) {
    std::vector<RankItem*> rows;
    for (engine::ui::Widget* slot : view->rankList->getItems())
        for (Node* c : slot->getChildren())
            if (auto* row = dynamic_cast<RankItem*>(c)) rows.push_back(row);
    return rows;
}

inline std::vector<std::string> nicknamesOf(const RankView* view) {
    std::vector<std::string> names;
    for (RankItem* row : rowsOf(view)) names.push_back(read(row).nickname);
    return names;
}

inline RankInfo* row(int rank, const std::string& nickname, const std::string& country, unsigned score,
                     int valueD = 0) {
    RankInfo* info = RankInfo::create();
    info->setSongData(rank, nickname.c_str(), valueD, country.c_str(), score);
    return info;
}

// A ranking reply: own places, then the two lists of rows "<DATA>...</DATA>".
inline std::string rankReply(const std::string& code, const std::string& national, const std::string& world,
                             int myNational = 3, int myWorld = 12, int myScore = 40) {
    return "<RESPONSE><RESULT_CODE>" + code + "</RESULT_CODE><MY_RANK_N>" + std::to_string(myNational) +
           "</MY_RANK_N><MY_RANK_W>" + std::to_string(myWorld) + "</MY_RANK_W><MY_SCORE>" +
           std::to_string(myScore) + "</MY_SCORE><LIST_N>" + national + "</LIST_N><LIST_W>" + world +
           "</LIST_W></RESPONSE>";
}

inline std::string rankRow(const std::string& a, const std::string& b, const std::string& c,
                           const std::string& d, const std::string& e) {
    return "<DATA><A>" + a + "</A><B>" + b + "</B><C>" + c + "</C><D>" + d + "</D><E>" + e + "</E></DATA>";
}

// The real game on the fake transport, with the lobby open on its home screen.
class EconomyTest : public webtest::WebTest {
  protected:
    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;  // no registration: the tests set the scene's values themselves
        GS->userToken = "u0042";
        GS->countryCode = "KR";
        GS->maxEnergy = 10;
        GS->energy = 10;
        GS->saveBlock.language = 1;
        std::snprintf(GS->myNickname, sizeof GS->myNickname, "%s", "Guest0042");
        GS->loadingView->setVisible(false);
        GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->todayEnd);  // no daily bonus today
        GS->createMainView();
        main = GS->mainView;
        ASSERT_NE(main, nullptr);
        GS->replaceTopScreen(ScreenHome);
        GS->openPopups.clear();
    }
    void TearDown() override {
        if (!oldRoot.empty()) engine::FileUtils::getInstance()->setResourceRoot(oldRoot);
        WebTest::TearDown();
    }

    // A resource root of the test's own holding the flag pictures of these lower-case codes (a
    // PNG header is all the engine reads).
    void flagFiles(const std::vector<std::string>& codes) {
        std::filesystem::path root = env.writableDir() + "res";
        std::filesystem::create_directories(root / "country");
        const unsigned char png[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                       'I',  'H', 'D', 'R', 0,    0,    0,    64,   0, 0, 0, 48};
        for (const std::string& code : codes)
            webtest::writeFile((root / "country" / (code + ".png")).string(), png, sizeof png);
        oldRoot = engine::FileUtils::getInstance()->getResourceRoot();
        engine::FileUtils::getInstance()->setResourceRoot(root.string() + "/");
    }

    // Answers the newest request with this XML and runs the frame that delivers it.
    void replyLast(const std::string& xml) { reply(env.http.count() - 1, xml); }

    void closePopups() {
        while (!GS->openPopups.empty()) back();
    }

    MainView* main = nullptr;
    std::string oldRoot;
};

}  // namespace ranktest
