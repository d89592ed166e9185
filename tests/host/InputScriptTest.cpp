// The desktop host's input script: its lines, and taps, back presses, drags, typed text and keys
// fed through the window's input mapper and the real dispatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/InputScript.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Scene.h"
#include "engine/Utf8.h"
#include "engine/testing/Testing.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"

namespace {

using namespace desktop;

// Turns script text into timed InputEvents with parseInputScript and plays them through an
// InputPlayer into the engine's view, checking what buttons, pages, edit boxes and the key layer
// receive. The parser sorts events by time and reports a bad line by file name and line number. In
// the playing tests the scene is running first, then each frame sets the clock, calls feed with it
// and steps the engine. Listeners stamp what they see with that same clock, which lets the tests
// check the frame in which something happened.
TEST(InputScript, LinesAreTapsAndBackPresses) {
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(parseInputScript("# demo\n\n2 back\n0.5 360 640   # tap\n  1.25 10.5 20\n", "demo.txt",
                                 events, error))
        << error;
    // Five lines give three events, as the comment line and the blank one give none.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].time, 0.5);  // sorted by time
    EXPECT_EQ(events[0].kind, InputEvent::Kind::Tap);
    EXPECT_EQ(events[0].x, 360);
    EXPECT_EQ(events[1].y, 20);
    EXPECT_EQ(events[2].kind, InputEvent::Kind::Back);

    for (const char* bad : {"x 1 2", "1 2", "1 back now", "-1 back", "1 2 y"}) {
        std::vector<InputEvent> none;
        EXPECT_FALSE(parseInputScript(std::string("0 back\n") + bad + "\n", "in.txt", none, error)) << bad;
        EXPECT_EQ(error.rfind("in.txt:2: ", 0), 0u) << error;
    }
}

// A layer that records the code of each released key, in order, so a test can tell how many back
// presses reached the scene.
class Keys : public engine::Layer {
  public:
    std::vector<int> released;
    void onKeyReleased(engine::KeyCode key, engine::Event*) override {
        released.push_back(static_cast<int>(key));
    }
};

TEST(InputScript, TapsAndBackPressesGoThroughTheRealDispatch) {
    engine::testing::EngineFixture fx;
    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = director->getOpenGLView();
    view->setFrameSize(1080, 2160);  // taps are design points, whatever the window
    engine::Scene* scene = engine::Scene::create();
    auto* keys = new Keys();
    keys->init();
    keys->autorelease();
    keys->setKeyboardEnabled(true);
    scene->addChild(keys);
    std::vector<std::pair<double, int>> touches;
    double now = 0;
    engine::ui::Button* button = engine::ui::Button::create();
    button->setContentSize(engine::Size(100, 100));
    button->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    button->setPosition(360, 640);
    // Captures the clock by reference, so each touch is stamped with the time of the frame being
    // played.
    button->addTouchEventListener([&](engine::Ref*, engine::ui::Widget::TouchEventType type) {
        touches.push_back({now, static_cast<int>(type)});
    });
    keys->addChild(button);
    director->runWithScene(scene);

    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(parseInputScript("0.5 360 640\n0.5 10 10\n1 back\n", "in", events, error));
    InputPlayer player(std::move(events));
    // Ninety frames are 1.5 s, enough to pass the last event at 1 s. The time is computed from the
    // frame number, so rounding errors do not add up.
    for (int frame = 0; frame < 90; ++frame, now = frame / 60.0) {
        player.feed(now, view);
        fx.step();
    }
    EXPECT_TRUE(player.finished());
    // The button is 100 wide and high and centred on 360,640, so it spans 310 to 410 across and
    // 590 to 690 up. The tap at 10,10 misses it, leaving one press and one release.
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].second, 0);  // pressed at 0.5 s, released the next frame
    EXPECT_NEAR(touches[0].first, 0.5, 1.0 / 60);
    EXPECT_EQ(touches[1].second, 2);
    EXPECT_NEAR(touches[1].first - touches[0].first, 1.0 / 60, 1e-6);
    EXPECT_EQ(keys->released, std::vector<int>{6});
}

TEST(InputScript, DragTextAndKeyLines) {
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(
        parseInputScript("1 drag 600 700 100 700\n"
                         "2 drag 1 2 3 4 1.5   # slow\n"
                         "3 text Zo\xC3\xAB #1  \r\n"  // '#' and the spaces are typed too
                         "4 key return\n"
                         "5 key backspace 3\n",
                         "s", events, error))
        << error;
    // Five lines make seven events, because "backspace 3" becomes three separate key events at the
    // same time.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::Drag);
    EXPECT_EQ(events[0].x, 600);
    EXPECT_EQ(events[0].y, 700);
    EXPECT_EQ(events[0].toX, 100);
    EXPECT_EQ(events[0].toY, 700);
    // The first drag names no duration and gets the default of 0.3 s; the second gives its own.
    EXPECT_DOUBLE_EQ(events[0].seconds, 0.3);
    EXPECT_DOUBLE_EQ(events[1].seconds, 1.5);
    EXPECT_EQ(events[2].kind, InputEvent::Kind::Text);
    // Text runs to the end of the line without trimming or comments; only the carriage return of
    // the line ending is dropped.
    EXPECT_EQ(events[2].text, "Zo\xC3\xAB #1  ");
    EXPECT_EQ(events[3].kind, InputEvent::Kind::Key);
    EXPECT_EQ(events[3].key, InputEvent::Key::Return);
    for (int i = 4; i < 7; ++i) {
        EXPECT_EQ(events[i].key, InputEvent::Key::Backspace);
        EXPECT_EQ(events[i].time, 5);
    }

    // Among these, "caf\xC3" ends halfway through a two-byte character, "\x01" is a control
    // character, and the repeat counts 0 and 101 are both out of range.
    for (const char* bad :
         {"1 drag 1 2 3", "1 drag 1 2 3 4 5 6", "1 drag 1 2 x 4", "1 drag 1 2 3 4 -0.5", "1 text", "1 text ",
          "1 text caf\xC3", "1 text a\x01z", "1 key", "1 key escape", "1 key return 0", "1 key return 101",
          "1 key backspace 1.5", "1 key return 2 3"}) {
        std::vector<InputEvent> none;
        EXPECT_FALSE(parseInputScript(std::string("0 back\n") + bad + "\n", "in.txt", none, error)) << bad;
        EXPECT_EQ(error.rfind("in.txt:2: ", 0), 0u) << error;
    }
}

// A scene for scripted input, in a view of another size than the canvas: scripted points are
// design points whatever the window.
class ScriptedScene {
  public:
    ScriptedScene() {
        view->setFrameSize(1080, 1920);
        scene = engine::Scene::create();
        keys = new Keys();
        keys->init();
        keys->autorelease();
        keys->setKeyboardEnabled(true);
        scene->addChild(keys);
    }
    // Plays the script a frame at a time for the given game time.
    void play(const std::string& script, double seconds) {
        std::vector<InputEvent> events;
        std::string error;
        // A failed assertion leaves only this method, and the calling test goes on.
        ASSERT_TRUE(parseInputScript(script, "in", events, error)) << error;
        InputPlayer player(std::move(events));
        for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
            // Set before feed, so listeners called during this frame read the right time.
            now = frame / 60.0;
            player.feed(now, view);
            fx.step();
        }
        // The given time must outlast the last event, or the player still has input left here.
        EXPECT_TRUE(player.finished());
    }

    // Must stay above view: members are initialised in the order they are declared, and the
    // director's view is asked for right after.
    engine::testing::EngineFixture fx;
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    engine::Scene* scene = nullptr;
    Keys* keys = nullptr;
    double now = 0;
};

TEST(InputScript, ADragPressesMovesOverItsTimeAndReleasesThereTurningAPage) {
    ScriptedScene s;
    engine::ui::PageView* pages = engine::ui::PageView::create();
    pages->setContentSize(engine::Size(720, 1280));
    pages->setAnchorPoint(engine::Vec2::ZERO);
    pages->setPosition(0, 0);
    for (int i = 0; i < 3; ++i) {
        engine::ui::Layout* page = engine::ui::Layout::create();
        page->setContentSize(engine::Size(720, 1280));
        pages->addPage(page);
    }
    s.keys->addChild(pages);
    // Sees every touch before the pages do, and leaves it to them.
    struct Seen {
        engine::TouchPhase phase;
        double time;
        engine::Vec2 at;
    };
    std::vector<Seen> seen;
    auto* spy = engine::EventListenerTouchOneByOne::create();
    spy->onTouchBegan = [&](engine::Touch* t, engine::Event*) {
        seen.push_back({engine::TouchPhase::Began, s.now, t->getLocation()});
        // Returning true claims the touch; otherwise this listener would get no moves and no
        // release for it.
        return true;
    };
    spy->onTouchMoved = [&](engine::Touch* t, engine::Event*) {
        seen.push_back({engine::TouchPhase::Moved, s.now, t->getLocation()});
    };
    spy->onTouchEnded = [&](engine::Touch* t, engine::Event*) {
        seen.push_back({engine::TouchPhase::Ended, s.now, t->getLocation()});
    };
    // A negative fixed priority runs ahead of the listeners tied to scene nodes, which is how it
    // sees touches before the pages.
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(spy, -1);
    engine::Director::getInstance()->runWithScene(s.scene);

    // The tap falls due while the drag still moves: it waits for the release.
    s.play("0.5 drag 600 640 100 640 0.5\n0.6 20 40\n", 2);

    // The finger went 500 points left on pages 720 wide, which turns one page, from 0 to 1.
    EXPECT_EQ(pages->getCurrentPageIndex(), 1);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front().phase, engine::TouchPhase::Began);
    EXPECT_NEAR(seen.front().time, 0.5, 1e-6);
    EXPECT_EQ(seen.front().at, engine::Vec2(600, 640));
    // Entry 0 is the press, so the walk starts at 1 and stops at the first entry that is not a
    // move; end - 1 is then the number of moves.
    size_t end = 1;
    while (end < seen.size() && seen[end].phase == engine::TouchPhase::Moved) {
        EXPECT_LT(seen[end].at.x, seen[end - 1].at.x) << "moves step towards the end point";
        EXPECT_EQ(seen[end].at.y, 640);
        ++end;
    }
    // The press falls in frame 30 and the moves in frames 31 to 60, so the last move and the
    // release share the frame at 1.0 s.
    EXPECT_EQ(end - 1, 30u) << "one move a frame for 0.5 s";
    // Three entries must follow the moves: the drag's release, then the tap's press and release.
    // It also guards the indexing below.
    ASSERT_LE(end + 3, seen.size());
    EXPECT_EQ(seen[end - 1].at, engine::Vec2(100, 640));
    EXPECT_EQ(seen[end].phase, engine::TouchPhase::Ended);
    EXPECT_EQ(seen[end].at, engine::Vec2(100, 640));
    EXPECT_NEAR(seen[end].time, 1.0, 1e-6);
    // Due at 0.6 s, the tap starts only after the release, so the two touches never overlap.
    EXPECT_EQ(seen[end + 1].phase, engine::TouchPhase::Began);
    EXPECT_EQ(seen[end + 1].at, engine::Vec2(20, 40));
    EXPECT_NEAR(seen[end + 1].time, 1.0, 1e-6) << "the waiting tap starts as the drag ends";
    // One press, 30 moves and three more entries make 34, so nothing else was sent.
    EXPECT_EQ(seen.size(), end + 3);
}

// Records what an edit box reports to its delegate.
class BoxReports : public engine::ui::EditBoxDelegate {
  public:
    std::vector<std::string> changes;
    int returns = 0;
    void editBoxTextChanged(engine::ui::EditBox*, const std::string& text) override {
        changes.push_back(text);
    }
    void editBoxReturn(engine::ui::EditBox*) override { ++returns; }
};

TEST(InputScript, TypedTextAndKeysReachTheEditBoxBeingEditedAsTheWindowsDo) {
    ScriptedScene s;
    engine::ui::EditBox* box = engine::ui::EditBox::create(
        engine::Size(300, 60), engine::ui::Scale9Sprite::createWithSpriteFrameName(""));
    box->setPosition(360, 640);
    BoxReports reports;
    box->setDelegate(&reports);
    s.keys->addChild(box);
    engine::Director::getInstance()->runWithScene(s.scene);

    // Longer than one window text event holds, with a two-byte character across the cut.
    const std::string longText = std::string(30, 'a') + "\xC3\xA9" + "bc";
    // The steps lie 0.1 s, or six frames, apart, so a tap's press and release are both over before
    // the next line falls due.
    s.play(
        "0.1 360 640\n"  // a tap on the box starts editing
        "0.2 text Zo\xC3\xAB\n"
        "0.3 key backspace\n"
        "0.4 text " +
            longText +
            "\n"
            "0.5 back\n"  // closes the keyboard, and nothing else
            "0.6 text late\n"
            "0.7 360 640\n"
            "0.8 key return\n"
            "0.9 back\n",
        1.2);

    // Backspace takes the whole two-byte character, so the box holds "Zo" when the long text
    // arrives. "late" comes after back has ended the editing and is lost; the second tap starts
    // editing again without clearing the text.
    EXPECT_EQ(box->getText(), "Zo" + longText);
    EXPECT_FALSE(box->isEditing());
    // Editing ends twice, first by back and then by return, yet only one return is reported.
    EXPECT_EQ(reports.returns, 1);
    // Checks every step, not just the final text: had the two-byte character at the cut arrived in
    // halves, a change in between would hold broken UTF-8.
    for (const std::string& text : reports.changes) EXPECT_TRUE(engine::utf8::isValid(text)) << text;
    EXPECT_EQ(s.keys->released, std::vector<int>{6}) << "only the back key with no keyboard up goes back";
}

}  // namespace
