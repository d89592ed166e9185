// The desktop host's input script: its lines, and taps and back presses fed through the real
// dispatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/InputScript.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/testing/Testing.h"
#include "engine/ui/Button.h"

namespace {

using namespace desktop;

TEST(InputScript, LinesAreTapsAndBackPresses) {
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(parseInputScript("# demo\n\n2 back\n0.5 360 640   # tap\n  1.25 10.5 20\n", "demo.txt",
                                 events, error))
        << error;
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
    button->addTouchEventListener([&](engine::Ref*, engine::ui::Widget::TouchEventType type) {
        touches.push_back({now, static_cast<int>(type)});
    });
    keys->addChild(button);
    director->runWithScene(scene);

    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(parseInputScript("0.5 360 640\n0.5 10 10\n1 back\n", "in", events, error));
    InputPlayer player(std::move(events));
    for (int frame = 0; frame < 90; ++frame, now = frame / 60.0) {
        player.feed(now, view);
        fx.step();
    }
    EXPECT_TRUE(player.finished());
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].second, 0);  // pressed at 0.5 s, released the next frame
    EXPECT_NEAR(touches[0].first, 0.5, 1.0 / 60);
    EXPECT_EQ(touches[1].second, 2);
    EXPECT_NEAR(touches[1].first - touches[0].first, 1.0 / 60, 1e-6);
    EXPECT_EQ(keys->released, std::vector<int>{6});
}

}  // namespace
