// The placeholder art the build generates: the five sheets load through the engine's own atlas
// reader in the game's order, every name of the manifest resolves, and a knife picture's lower
// 70 rows can be cut out as a rectangle of its sheet (the game draws them as the knife's end).
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/testing/Testing.h"

namespace {

using namespace engine;

struct Manifest {
    std::vector<std::string> atlases, frames, files;
};

// Splits each line on whitespace and sorts its second word by its first: "frame basic.png ..."
// adds basic.png to frames. Further words and lines of other kinds are ignored, and file, flag and
// sound share one list because they are checked the same way. A manifest that can't be opened
// gives three empty lists, not an error.
Manifest readManifest() {
    Manifest m;
    std::ifstream in(QUILLET_TEST_MANIFEST);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        if (kind == "atlas") m.atlases.push_back(name);
        if (kind == "frame") m.frames.push_back(name);
        if (kind == "file" || kind == "flag" || kind == "sound") m.files.push_back(name);
    }
    return m;
}

class GeneratedArt : public ::testing::Test {
  protected:
    void SetUp() override { FileUtils::getInstance()->setResourceRoot(QUILLET_TEST_ASSETS_DIR); }
    // Built anew for each test, before SetUp runs, and destroyed after the test body.
    engine::testing::EngineFixture fx;
};

TEST_F(GeneratedArt, EverySheetLoadsAndEveryNameResolves) {
    Manifest m = readManifest();
    // Vector equality also checks the order, and it stops the test here if the manifest came back
    // empty.
    ASSERT_EQ(m.atlases, (std::vector<std::string>{
                             "image/zw_image-0001-default.plist", "image/zw_image-0002-default.plist",
                             "image/zw_image-0003-default.plist", "image/zw_image-0004-default.plist",
                             "image/knife_img-0001-default.plist"}));
    for (const std::string& atlas : m.atlases)
        EXPECT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas)) << atlas;
    // A name used in two sheets would take one cache entry but two manifest lines, so equal counts
    // also show that the names are unique and no sheet holds an unlisted frame.
    EXPECT_EQ(SpriteFrameCache::getInstance()->size(), m.frames.size());
    ASSERT_GT(m.frames.size(), 400u);
    for (const std::string& frame : m.frames) {
        SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
        ASSERT_NE(f, nullptr) << frame;
        // Unrotated and untrimmed, inside its sheet.
        EXPECT_FALSE(f->isRotated()) << frame;
        EXPECT_EQ(f->getOriginalSize(), f->getRect().size) << frame;
        const Size& sheet = f->getTexture()->getContentSizeInPixels();
        EXPECT_LE(f->getRect().getMaxX(), sheet.width) << frame;
        EXPECT_LE(f->getRect().getMaxY(), sheet.height) << frame;
    }
    for (const std::string& file : m.files) EXPECT_TRUE(FileUtils::getInstance()->isFileExist(file)) << file;
    for (const char* flag : {"country/kr.png", "country/us.png", "country/jp.png"})
        EXPECT_NE(Sprite::create(flag), nullptr) << flag;
    // The counter-check: a lookup that said yes to every path would pass the loop above but fail
    // here.
    EXPECT_FALSE(FileUtils::getInstance()->isFileExist("country/zz.png"));
}

TEST_F(GeneratedArt, AKnifesLowerSeventyRowsCutOutAsARectangle) {
    ASSERT_TRUE(
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("image/knife_img-0001-default.plist"));
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("basic.png");
    ASSERT_NE(frame, nullptr);
    Rect r = frame->getRect();
    ASSERT_GT(r.size.height, 100);
    Sprite* whole = Sprite::createWithSpriteFrame(frame);
    // Sheet rows count downwards, so the lower end starts 70 rows before the rectangle's bottom
    // edge: a picture at y 10 with height 300 is cut from 10 + 300 - 70 = 240 to 310. The height
    // check above keeps the cut inside the picture.
    Sprite* end = Sprite::createWithTexture(
        frame->getTexture(), Rect(r.origin.x, r.origin.y + r.size.height - 70, r.size.width, 70));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->getContentSize(), Size(r.size.width, 70));

    // Drawn side by side at the bottom of the canvas, the cut is the whole picture's lower end.
    whole->setAnchorPoint(Vec2::ZERO);
    whole->setPosition(0, 0);
    end->setAnchorPoint(Vec2::ZERO);
    // The comparison needs a picture no wider than 200, or the cut would cover part of the whole
    // one.
    end->setPosition(200, 0);
    Scene* scene = Scene::create();
    scene->addChild(whole);
    scene->addChild(end);
    std::string error;
    auto renderer = sdl::SdlRenderer::createOffscreen(720, 1280, nullptr, &error);
    ASSERT_TRUE(renderer) << error;
    renderer->render(scene, Director::getInstance()->getOpenGLView());
    SDL_Surface* pixels = renderer->readPixels();
    ASSERT_NE(pixels, nullptr);
    auto pixel = [&](int x, int y) {
        // Rows are pitch bytes apart, which may be more than width * 4, so the offset is counted
        // in bytes before the four-byte read.
        return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels->pixels) +
                                                  y * pixels->pitch + x * 4);
    };
    int differing = 0, painted = 0;
    // Positions count up from the canvas bottom but surface rows count down from the top, so both
    // ends lie in rows 1210 to 1279.
    for (int y = 1280 - 70; y < 1280; ++y) {
        for (int x = 0; x < static_cast<int>(r.size.width); ++x) {
            differing += pixel(x, y) != pixel(200 + x, y);
            // The mask drops the pixel's top eight bits, so a value set only there doesn't count
            // as painted.
            painted += (pixel(x, y) & 0x00FFFFFF) != 0;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted, 200);  // the handle's end is there to compare
    SDL_FreeSurface(pixels);
}

}  // namespace
