// Input from SDL to the game: the events a window delivers (pushed into SDL's queue here, so no
// display is needed) go through the backend's mapping, the view's exact-fit mapping and the
// engine's real dispatch.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/sdl/SdlInput.h"
#include "engine/testing/Testing.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"

namespace {

using namespace engine;

class KeyLayer : public Layer {
  public:
    static KeyLayer* create() {
        auto* l = new KeyLayer();
        l->init();
        l->autorelease();
        return l;
    }
    std::vector<int> released;
    void onKeyReleased(KeyCode key, Event*) override { released.push_back(static_cast<int>(key)); }
};

class WindowInput : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }

    // A 200 x 100 button centred on the canvas (design 260..460 x 590..690) and a layer that
    // hears the keys, in a window of the given size.
    void build(int width, int height) {
        view()->setFrameSize(static_cast<float>(width), static_cast<float>(height));
        Scene* scene = Scene::create();
        layer = KeyLayer::create();
        layer->setKeyboardEnabled(true);
        scene->addChild(layer);
        button = ui::Button::create();
        button->setContentSize(Size(200, 100));
        button->setAnchorPoint(Vec2(0.5f, 0.5f));
        button->setPosition(360, 640);
        button->addTouchEventListener(
            [this](Ref*, ui::Widget::TouchEventType type) { touches.push_back(static_cast<int>(type)); });
        layer->addChild(button);
        Director::getInstance()->runWithScene(scene);
        fx.step();
    }
    static GLView* view() { return Director::getInstance()->getOpenGLView(); }

    static void push(const SDL_Event& e) { SDL_PushEvent(const_cast<SDL_Event*>(&e)); }
    static void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        push(e);
    }
    static void key(Uint32 type, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        push(e);
    }
    static void typed(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        push(e);
    }
    void click(int x, int y) {
        mouse(SDL_MOUSEBUTTONDOWN, x, y);
        mouse(SDL_MOUSEBUTTONUP, x, y);
        pump();
    }
    // What the host's loop does with the events of a frame.
    void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) mapper.handle(e, view());
        fx.step();
    }

    engine::testing::EngineFixture fx;
    sdl::InputMapper mapper;
    KeyLayer* layer = nullptr;
    ui::Button* button = nullptr;
    std::vector<int> touches;
};

constexpr int kBegan = 0, kMoved = 1, kEnded = 2, kCancelled = 3;

TEST_F(WindowInput, AClickOnAButtonReachesItsHandlerAndAClickBesideItDoesNot) {
    build(540, 960);  // three quarters of the canvas: the button is 150 x 75 around (270, 480)
    click(270, 480);
    EXPECT_EQ(touches, (std::vector<int>{kBegan, kEnded}));
    touches.clear();
    click(270, 480 - 45);  // 60 design points above the centre: outside
    click(190, 480);       // 107 to the left: outside
    EXPECT_TRUE(touches.empty());
}

TEST_F(WindowInput, TouchesMapThroughTheStretchedCanvas) {
    // 1080 x 2160: 1.5 across, 1.6875 up and down. 80 pixels above the centre are 47 design
    // points (inside the button's 50); with the horizontal scale they would be 53 (outside).
    build(1080, 2160);
    click(540, 1080 - 80);
    EXPECT_EQ(touches, (std::vector<int>{kBegan, kEnded}));
    touches.clear();
    click(540, 1080 - 90);   // 53 design points: outside
    click(540 + 145, 1080);  // 97 design points to the right: inside
    EXPECT_EQ(touches, (std::vector<int>{kBegan, kEnded}));
}

TEST_F(WindowInput, ADragOffTheButtonCancelsInsteadOfEnding) {
    build(540, 960);
    mouse(SDL_MOUSEBUTTONDOWN, 270, 480);
    mouse(SDL_MOUSEMOTION, 275, 482);
    mouse(SDL_MOUSEMOTION, 20, 20);
    mouse(SDL_MOUSEBUTTONUP, 20, 20);
    pump();
    ASSERT_FALSE(touches.empty());
    EXPECT_EQ(touches.front(), kBegan);
    EXPECT_EQ(touches.back(), kCancelled);
    EXPECT_EQ(std::count(touches.begin(), touches.end(), kEnded), 0);
    EXPECT_GE(std::count(touches.begin(), touches.end(), kMoved), 1);
    // Motion without the button held is no touch.
    touches.clear();
    mouse(SDL_MOUSEMOTION, 270, 480);
    pump();
    EXPECT_TRUE(touches.empty());
}

TEST_F(WindowInput, EscapeIsTheBackKey) {
    build(540, 960);
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_ESCAPE);
    key(SDL_KEYDOWN, SDLK_AC_BACK);
    key(SDL_KEYUP, SDLK_AC_BACK);
    key(SDL_KEYUP, SDLK_a);
    pump();
    EXPECT_EQ(layer->released, (std::vector<int>{6, 6}));
}

TEST_F(WindowInput, TypedTextReachesTheEditBoxBeingEdited) {
    build(540, 960);
    ui::EditBox* field = ui::EditBox::create(Size(300, 60), nullptr);
    field->setMaxLength(6);
    layer->addChild(field);
    typed("ignored");  // nobody is editing yet
    pump();
    EXPECT_EQ(field->getText(), "");

    field->openKeyboard();
    typed("한글");
    typed("abcdef");  // the limit counts characters: four of these fit
    key(SDL_KEYDOWN, SDLK_BACKSPACE);
    pump();
    EXPECT_EQ(field->getText(), "한글abc");
    key(SDL_KEYDOWN, SDLK_RETURN);
    pump();
    EXPECT_FALSE(field->isEditing());

    // Escape while editing closes the keyboard, not the screen.
    field->openKeyboard();
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_ESCAPE);
    pump();
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(layer->released.empty());
}

}  // namespace
