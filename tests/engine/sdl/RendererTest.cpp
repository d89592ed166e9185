// The SDL drawing backend, drawn offscreen (no display needed) and read back pixel by pixel: the
// exact-fit mapping, the engine's transforms and draw order, opacity, clipping, the bar progress
// timer, the nine-slice picture and text.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/SdlText.h"
#include "engine/testing/Testing.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define QUILLET_TEST_LSAN 1
#endif
#endif

namespace {

// The GL driver that SDL loads for a window keeps allocations past its unloading at exit, where
// the leak report cannot tell them apart by library; what is allocated while one lives is not
// leak-checked (the offscreen drawing tests keep the renderer itself checked).
struct WithoutLeakChecks {
#ifdef QUILLET_TEST_LSAN
    WithoutLeakChecks() {
        __lsan_disable();
    }
    ~WithoutLeakChecks() {
        __lsan_enable();
    }
#endif
};

using namespace engine;

struct Rgba {
    int r, g, b, a;
};

constexpr Color3B kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kGrey(128, 128, 128),
    kWhite(255, 255, 255);

bool sameColor(const Rgba& p, const Color3B& c, int tolerance = 3) {
    return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
           std::abs(p.b - c.b) <= tolerance;
}
bool sameColor3(const Rgba& p, const Color3B& c) {
    return sameColor(p, c);
}

std::ostream& operator<<(std::ostream& out, const Rgba& p) {
    return out << "rgba(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

#define EXPECT_COLOR(pixel, color) EXPECT_PRED2(sameColor3, pixel, color)

class Drawing : public ::testing::Test {
  protected:
    ~Drawing() override {
        if (_pixels) SDL_FreeSurface(_pixels);
    }

    // A solid rectangle (a layout's background) with its lower-left corner at (x, y).
    static ui::Layout* box(float x, float y, float w, float h, const Color3B& color, uint8_t opacity = 255) {
        ui::Layout* l = ui::Layout::create();
        l->setAnchorPoint(Vec2::ZERO);
        l->setPosition(x, y);
        l->setContentSize(Size(w, h));
        l->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
        l->setBackGroundColor(color);
        l->setBackGroundColorOpacity(opacity);
        return l;
    }

    // A picture file painted by fill(surface), in the test's temporary folder; its path.
    std::string picture(const std::string& name, int w, int h,
                        const std::function<void(SDL_Surface*)>& fill) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        fill(s);
        std::string path = fx.writableDir() + name;
        EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0);
        SDL_FreeSurface(s);
        return path;
    }
    static void paint(SDL_Surface* s, int x, int y, int w, int h, const Color3B& c) {
        SDL_Rect r{x, y, w, h};
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, 255));
    }

    // Draws the scene onto a width x height output.
    void draw(Scene* scene, int width, int height) {
        GLView* view = Director::getInstance()->getOpenGLView();
        view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
        std::string error;
        auto renderer = sdl::SdlRenderer::createOffscreen(width, height, text.get(), &error);
        ASSERT_TRUE(renderer) << error;
        renderer->render(scene, view);
        if (_pixels) SDL_FreeSurface(_pixels);
        _pixels = renderer->readPixels();
        ASSERT_NE(_pixels, nullptr);
    }

    // The output pixel at screen coordinates (origin top left).
    Rgba at(int x, int y) const {
        const auto* p = static_cast<const uint8_t*>(_pixels->pixels) + y * _pixels->pitch + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // The output pixel under a design point, on a 720 x 1280 output.
    Rgba atDesign(float x, float y) const { return at(static_cast<int>(x), static_cast<int>(1280 - y)); }

    engine::testing::EngineFixture fx;
    std::unique_ptr<sdl::TextRenderer> text = sdl::TextRenderer::open(sdl::defaultFontPath(), nullptr);
    SDL_Surface* _pixels = nullptr;
};

TEST_F(Drawing, ExactFitStretchesTheCanvasOverTheWholeOutputOnEachAxis) {
    struct Case {
        int width, height;
        float scaleX, scaleY;
    } cases[] = {
        {720, 1280, 1, 1}, {1080, 1920, 1.5f, 1.5f}, {1080, 2160, 1.5f, 1.6875f}, {540, 960, 0.75f, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Scene* scene = Scene::create();
        scene->addChild(box(100, 200, 200, 100, kRed));  // design x 100..300, y 200..300
        draw(scene, c.width, c.height);
        int left = static_cast<int>(100 * c.scaleX), right = static_cast<int>(300 * c.scaleX);
        int top = static_cast<int>(c.height - 300 * c.scaleY),
            bottom = static_cast<int>(c.height - 200 * c.scaleY);
        EXPECT_COLOR(at((left + right) / 2, (top + bottom) / 2), kRed);
        EXPECT_COLOR(at(left + 2, top + 2), kRed);
        EXPECT_COLOR(at(right - 3, bottom - 3), kRed);
        EXPECT_COLOR(at(left - 3, (top + bottom) / 2), Color3B::BLACK);
        EXPECT_COLOR(at(right + 2, (top + bottom) / 2), Color3B::BLACK);
        EXPECT_COLOR(at((left + right) / 2, top - 3), Color3B::BLACK);
        EXPECT_COLOR(at((left + right) / 2, bottom + 2), Color3B::BLACK);
    }
}

TEST_F(Drawing, SpritesFollowAnchorPositionClockwiseRotationAndScale) {
    // 40 x 20: left half red, right half blue.
    std::string file = picture("halves.png", 40, 20, [](SDL_Surface* s) {
        paint(s, 0, 0, 20, 20, kRed);
        paint(s, 20, 0, 20, 20, kBlue);
    });
    Scene* scene = Scene::create();
    Sprite* sprite = Sprite::create(file);
    ASSERT_NE(sprite, nullptr);
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setPosition(360, 640);
    sprite->setRotation(90);  // a quarter turn clockwise: its x axis points down the screen
    sprite->setScale(2);
    scene->addChild(sprite);
    draw(scene, 720, 1280);
    // 80 long going down from y 640, 40 wide going right from x 360; the red half comes first.
    EXPECT_COLOR(atDesign(380, 620), kRed);
    EXPECT_COLOR(atDesign(380, 580), kBlue);
    EXPECT_COLOR(atDesign(350, 620), Color3B::BLACK);
    EXPECT_COLOR(atDesign(380, 550), Color3B::BLACK);
    EXPECT_COLOR(atDesign(410, 620), Color3B::BLACK);

    // The centre anchor: the same picture unrotated, centred on its position.
    sprite->setRotation(0);
    sprite->setScale(1);
    sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    draw(scene, 720, 1280);
    EXPECT_COLOR(atDesign(350, 640), kRed);
    EXPECT_COLOR(atDesign(370, 640), kBlue);
    EXPECT_COLOR(atDesign(338, 640), Color3B::BLACK);
}

TEST_F(Drawing, ARotatedAtlasFrameIsTurnedBackUpright) {
    // The 40 x 20 picture stored a quarter turn clockwise, as a packer does: 20 x 40, with the
    // picture's left half (red) on top.
    std::string file = picture("turned.png", 20, 40, [](SDL_Surface* s) {
        paint(s, 0, 0, 20, 20, kRed);
        paint(s, 0, 20, 20, 20, kBlue);
    });
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    ASSERT_NE(texture, nullptr);
    SpriteFrameCache::getInstance()->addSpriteFrame(
        SpriteFrame::create(texture, Rect(0, 0, 20, 40), true, Vec2::ZERO, Size(40, 20)), "turned.png");
    Sprite* sprite = Sprite::createWithSpriteFrameName("turned.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(40, 20));
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setPosition(100, 100);
    Scene* scene = Scene::create();
    scene->addChild(sprite);
    draw(scene, 720, 1280);
    EXPECT_COLOR(atDesign(110, 110), kRed);
    EXPECT_COLOR(atDesign(130, 110), kBlue);
    EXPECT_COLOR(atDesign(110, 125), Color3B::BLACK);
}

TEST_F(Drawing, LowerZFirstThenOrderOfAddingAndNegativeZBeneathTheParent) {
    Scene* scene = Scene::create();
    scene->addChild(box(100, 100, 100, 100, kRed), 1);    // added first, z 1
    scene->addChild(box(150, 100, 100, 100, kGreen), 0);  // added later, z 0: beneath
    scene->addChild(box(180, 100, 100, 100, kBlue), 1);   // same z as red, added later: above it
    ui::Layout* parent = box(400, 100, 100, 100, kGrey);
    parent->addChild(box(0, 0, 100, 100, kRed), -1);  // drawn before its parent's background
    scene->addChild(parent);
    draw(scene, 720, 1280);
    EXPECT_COLOR(atDesign(160, 150), kRed);
    EXPECT_COLOR(atDesign(190, 150), kBlue);
    EXPECT_COLOR(atDesign(270, 150), kBlue);
    EXPECT_COLOR(atDesign(450, 150), kGrey);
}

TEST_F(Drawing, OpacityCascadesWhereAskedAndHiddenSubtreesAreNotDrawn) {
    Scene* scene = Scene::create();
    ui::Layout* cascading = box(0, 0, 720, 1280, kWhite, 0);  // no background of its own
    cascading->setCascadeOpacityEnabled(true);
    cascading->setOpacity(128);
    cascading->addChild(box(100, 100, 100, 100, kWhite));
    ui::Layout* plain = box(0, 0, 720, 1280, kWhite, 0);
    plain->setOpacity(128);
    plain->addChild(box(300, 100, 100, 100, kWhite));
    ui::Layout* hidden = box(0, 0, 720, 1280, kWhite, 0);
    hidden->setVisible(false);
    hidden->addChild(box(500, 100, 100, 100, kWhite));
    scene->addChild(cascading);
    scene->addChild(plain);
    scene->addChild(hidden);
    // A background's own opacity combines with the node's: 100/255 of 128/255.
    ui::Layout* faint = box(100, 300, 100, 100, kWhite, 100);
    faint->setOpacity(128);
    scene->addChild(faint);
    draw(scene, 720, 1280);
    EXPECT_COLOR(atDesign(150, 150), Color3B(128, 128, 128));
    EXPECT_COLOR(atDesign(350, 150), kWhite);
    EXPECT_COLOR(atDesign(550, 150), Color3B::BLACK);
    EXPECT_COLOR(atDesign(150, 350), Color3B(50, 50, 50));
}

TEST_F(Drawing, AListViewCutsItsItemsOffAtItsRectangle) {
    Scene* scene = Scene::create();
    ui::ListView* list = ui::ListView::create();
    list->setAnchorPoint(Vec2::ZERO);
    list->setPosition(100, 100);
    list->setContentSize(Size(200, 200));
    ui::Layout* item = box(0, 0, 400, 400, kRed);
    list->pushBackCustomItem(item);
    scene->addChild(list);
    draw(scene, 720, 1280);
    EXPECT_COLOR(atDesign(150, 150), kRed);
    EXPECT_COLOR(atDesign(290, 290), kRed);
    EXPECT_COLOR(atDesign(350, 150), Color3B::BLACK);
    EXPECT_COLOR(atDesign(150, 350), Color3B::BLACK);
}

TEST_F(Drawing, ABarProgressTimerShowsItsPercentageFromTheMidpoint) {
    std::string file = picture("bar.png", 200, 20, [](SDL_Surface* s) { paint(s, 0, 0, 200, 20, kGreen); });
    struct Case {
        Vec2 midpoint, rate;
        float percentage;
        Vec2 shown, hidden;  // design points
    } cases[] = {
        {{0, 0}, {1, 0}, 30, {150, 110}, {170, 110}},  // from the left: x 100..160
        {{1, 0}, {1, 0}, 30, {290, 110}, {230, 110}},  // from the right: x 240..300
        {{0, 0}, {0, 1}, 50, {200, 104}, {200, 116}},  // from the bottom: y 100..110
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        Scene* scene = Scene::create();
        ProgressTimer* bar = ProgressTimer::create(Sprite::create(file));
        bar->setType(ProgressTimer::Type::Bar);
        bar->setMidpoint(c.midpoint);
        bar->setBarChangeRate(c.rate);
        bar->setPercentage(c.percentage);
        bar->setAnchorPoint(Vec2::ZERO);
        bar->setPosition(100, 100);
        scene->addChild(bar);
        draw(scene, 720, 1280);
        EXPECT_COLOR(atDesign(c.shown.x, c.shown.y), kGreen);
        EXPECT_COLOR(atDesign(c.hidden.x, c.hidden.y), Color3B::BLACK);
    }
}

TEST_F(Drawing, ANineSlicePictureKeepsItsCornersWhenStretched) {
    // 30 x 30: a red border 10 wide around a blue middle.
    std::string file = picture("nine.png", 30, 30, [](SDL_Surface* s) {
        paint(s, 0, 0, 30, 30, kRed);
        paint(s, 10, 10, 10, 10, kBlue);
    });
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(texture, Rect(0, 0, 30, 30)),
                                                    "nine.png");
    ui::Scale9Sprite* nine = ui::Scale9Sprite::createWithSpriteFrameName("nine.png");
    ASSERT_NE(nine, nullptr);
    ui::EditBox* field = ui::EditBox::create(Size(300, 90), nine);  // the edit box stretches it
    field->setAnchorPoint(Vec2::ZERO);
    field->setPosition(100, 100);
    Scene* scene = Scene::create();
    scene->addChild(field);
    draw(scene, 720, 1280);
    EXPECT_COLOR(atDesign(105, 145), kRed);
    EXPECT_COLOR(atDesign(115, 145), kBlue);
    EXPECT_COLOR(atDesign(385, 145), kBlue);
    EXPECT_COLOR(atDesign(395, 145), kRed);
    EXPECT_COLOR(atDesign(250, 105), kRed);
    EXPECT_COLOR(atDesign(250, 115), kBlue);
    EXPECT_COLOR(atDesign(250, 185), kRed);
}

TEST_F(Drawing, TextInEveryScriptOfTheGameIsMeasuredAndDrawn) {
    ASSERT_TRUE(text) << "no font: install fonts-noto-cjk or set QUILLET_FONT";
    // The font has Korean, Cyrillic, Japanese and Chinese.
    TTF_Font* probe = TTF_OpenFont(text->fontPath().c_str(), 20);
    ASSERT_NE(probe, nullptr);
    for (Uint32 cp : {0xD55Cu, 0x042Fu, 0x3042u, 0x4E2Du, 0x00E9u})
        EXPECT_TRUE(TTF_GlyphIsProvided32(probe, cp)) << cp;
    TTF_CloseFont(probe);

    text->installAsMeasurer();
    Label* one = Label::createWithSystemFont("한국어 Русский 日本語 中文", "", 30);
    Label* wrapped = Label::createWithSystemFont("한국어 Русский 日本語 中文", "", 30, Size(150, 0));
    EXPECT_GT(one->getContentSize().width, 200);
    EXPECT_EQ(wrapped->getContentSize().width, 150);
    EXPECT_GE(wrapped->getContentSize().height, 2 * one->getContentSize().height);

    one->setPosition(360, 640);
    one->setTextColor(Color4B(255, 255, 0, 255));
    Scene* scene = Scene::create();
    scene->addChild(one);
    draw(scene, 720, 1280);
    Size s = one->getContentSize();
    int lit = 0;
    for (int y = static_cast<int>(640 - s.height / 2); y < static_cast<int>(640 + s.height / 2); ++y)
        for (int x = static_cast<int>(360 - s.width / 2); x < static_cast<int>(360 + s.width / 2); ++x)
            lit +=
                sameColor(atDesign(static_cast<float>(x), static_cast<float>(y)), Color3B(255, 255, 0), 40);
    EXPECT_GT(lit, 200);
    EXPECT_COLOR(atDesign(360 - s.width / 2 - 5, 640), Color3B::BLACK);
}

// A window's renderer draws a frame only when it differs from the one shown, keeps the still start
// of its frames as a picture, and draws again only the part that changed; what reaches the window
// is the same as drawing it all.
TEST_F(Drawing, AWindowRedrawsOnlyChangedFramesWithTheSamePixels) {
    [[maybe_unused]] WithoutLeakChecks gl;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);  // a real window without a display
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 360, 640, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::string error;
    auto renderer = sdl::SdlRenderer::createForWindow(window, text.get(), &error);
    ASSERT_TRUE(renderer) << error;
    GLView* view = Director::getInstance()->getOpenGLView();
    view->setFrameSize(360, 640);

    // A still background, a turning picture over it, a box and a clipped list on top.
    std::string file = picture("backdrop.png", 72, 128, [](SDL_Surface* s) {
        for (int y = 0; y < 128; ++y)
            paint(s, 0, y, 72, 1, Color3B(static_cast<uint8_t>(y * 2), 80, static_cast<uint8_t>(255 - y)));
        paint(s, 10, 10, 20, 30, kGreen);
    });
    Scene* scene = Scene::create();
    Sprite* backdrop = Sprite::create(file);
    ASSERT_NE(backdrop, nullptr);
    backdrop->setPosition(360, 640);
    backdrop->setScale(10);
    scene->addChild(backdrop);
    Sprite* turning = Sprite::create(file);
    turning->setPosition(360, 700);
    turning->setScale(3);
    scene->addChild(turning);
    scene->addChild(box(300, 600, 200, 200, kRed, 128));
    ui::ListView* list = ui::ListView::create();
    list->setAnchorPoint(Vec2::ZERO);
    list->setPosition(100, 100);
    list->setContentSize(Size(200, 200));
    list->pushBackCustomItem(box(0, 0, 400, 400, kBlue, 200));
    scene->addChild(list);
    Director::getInstance()->runWithScene(scene);

    auto frame = [&] {
        renderer->render(scene, view);
        renderer->fillScreenRect(10, 10, 50, 20, 255, 255, 0, 160);  // an overlay of the host's
        return renderer->compose();
    };
    auto pixels = [&] {
        SDL_Surface* p = renderer->readPixels();
        std::string out(static_cast<const char*>(p->pixels), static_cast<size_t>(p->pitch * p->h));
        SDL_FreeSurface(p);
        return out;
    };
    ASSERT_TRUE(frame());
    EXPECT_FALSE(frame()) << "an unchanged frame is not drawn again";
    renderer->invalidate();
    EXPECT_TRUE(frame()) << "an invalidated window is drawn again";

    ui::Layout* redBox = static_cast<ui::Layout*>(scene->getChildren()[2]);
    Node* listItem = list->getItems().front();
    struct Change {
        const char* what;
        std::function<void()> make;
        bool partly;  // only a part of the output is drawn again
    } changes[] = {
        {"a turn", [&] { turning->setRotation(15); }, true},
        {"another turn", [&] { turning->setRotation(40); }, true},
        {"a box moved", [&] { redBox->setPosition(320, 560); }, true},
        {"a clipped item fades", [&] { listItem->setOpacity(90); }, true},
        {"a turn and a move",
         [&] {
             turning->setRotation(95);
             redBox->setPosition(300, 600);
         },
         true},
        {"the backdrop moved", [&] { backdrop->setPositionX(380); }, false},
        {"a node hidden", [&] { redBox->setVisible(false); }, false},
        {"a turn after that", [&] { turning->setRotation(120); }, true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        ASSERT_TRUE(frame());
        if (c.partly) {
            EXPECT_LT(renderer->pixelsRedrawn(), 360u * 640u / 2);
        }
        std::string kept = pixels();
        renderer->setPrefixCache(false);
        renderer->invalidate();
        ASSERT_TRUE(frame());
        EXPECT_EQ(renderer->copiesFromCache(), 0u);
        EXPECT_EQ(renderer->pixelsRedrawn(), 360u * 640u);
        EXPECT_TRUE(kept == pixels()) << "drawing only what changed changes what is drawn";
        renderer->setPrefixCache(true);
        renderer->invalidate();
        ASSERT_TRUE(frame());  // the frames from here on start from a whole one again
        ASSERT_FALSE(frame());
    }
    turning->setRotation(200);
    ASSERT_TRUE(frame());
    EXPECT_GE(renderer->copiesFromCache(), 1u) << "the still backdrop is copied";

    Director::destroyInstance();
    renderer.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
