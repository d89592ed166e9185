// Support for the tests of the lobby's on-demand screens: the real scene with its lobby shell, the
// screens opened as the shell opens them, taps through the real dispatch, the digits a number
// widget shows, and an exact count of the save file's writes. Header only.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "engine/testing/Testing.h"
#include "lobby/MainView.h"
#include "scene/GameScene.h"
#include "text/LanguageCode.h"
#include "ui/LoadingView.h"
#include "ui/NumberSprite.h"

namespace lobbytest {

// Counts the writes of one file in a folder. The game writes a temporary file and renames it over
// the real one, so every write is exactly one rename onto the file's name. The creations of the
// temporary file are watched too: the kernel merges an event with an identical one still unread,
// and a creation between two renames keeps them apart.
class FileWrites {
  public:
    FileWrites(const std::string& dir, const std::string& name) : _name(name) {
        _fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (_fd >= 0) inotify_add_watch(_fd, dir.c_str(), IN_MOVED_TO | IN_CREATE);
    }
    ~FileWrites() {
        if (_fd >= 0) ::close(_fd);
    }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    bool watching() const { return _fd >= 0; }
    // Writes since the counter was made.
    int count() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            ssize_t n = ::read(_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                auto* e = reinterpret_cast<inotify_event*>(buffer + at);
                if ((e->mask & IN_MOVED_TO) && e->len > 0 && _name == e->name) ++_count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return _count;
    }

  private:
    std::string _name;
    int _fd = -1;
    int _count = 0;
};

// What a number widget shows, left to right: the last part of each visible cell's frame name
// ("Shop_Number_4.png" reads "4", the separator ","), so the text does not depend on its style.
inline std::string shownDigits(const NumberSprite* n) {
    std::string out;
    for (int i = NumberSprite::kCells - 1; i >= 0; --i) {
        const engine::Sprite* cell = n->cells[i];
        if (!cell || !cell->isVisible()) continue;
        std::string frame = cell->getSpriteFrameName();
        frame = frame.substr(0, frame.size() - 4);  // ".png"
        std::string part = frame.substr(frame.rfind('_') + 1);
        out += part == "comma" ? "," : part;
    }
    return out;
}

class LobbyScreenTest : public webtest::WebTest {
  protected:
    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;  // no registration: the tests set the profile themselves
        GS->userToken = "u0042";
        GS->deviceToken = host.token;
        GS->saveBlock.language = LangEnglish;
        // The lobby as the title's tap leaves it, with the start-up overlay gone as the
        // registration reply leaves it.
        GS->loadingView->setVisible(false);
        GS->createMainView();
        GS->replaceTopScreen(ScreenHome);
        ASSERT_NE(GS->mainView, nullptr);
    }

    // Opens a lobby screen as the shell does: the stack write, the view at the origin, its setData,
    // and the view as the shell's last child, kept in the shell's pointer for it.
    template <class View>
    View* open(View*& shellPointer, int screenId, bool slotRule = false) {
        if (slotRule)
            GS->setSlotScreen(screenId);
        else
            GS->pushScreen(screenId);
        View* view = View::createView();
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        view->setAnchorPoint(engine::Vec2::ZERO);
        view->setPosition(0, 0);
        view->setData();
        GS->mainView->addChild(view);
        shellPointer = view;
        return view;
    }

    // The save block as "game4.dat" holds it now.
    SaveBlock savedBlock() const {
        SaveBlock block{};
        std::vector<char> bytes = webtest::readFile(savePath("game4.dat"));
        EXPECT_EQ(bytes.size(), sizeof block);
        std::memcpy(&block, bytes.data(), std::min(bytes.size(), sizeof block));
        return block;
    }
};

}  // namespace lobbytest
