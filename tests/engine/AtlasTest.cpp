/*
 * Checks how atlas frames, sprites, buttons and textures are found by name, and what comes back
 * when a name or file is bad. The cases that need atlas frames load mini-atlas.plist themselves,
 * since the fixture only sets the resource root. Failures are expected as null pointers, false
 * results or log lines, not exceptions. The last case uses the plain engine fixture and moves the
 * resource root between two folders it fills itself, so that one relative name can stand for two
 * files.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "EngineTest.h"
#include "engine/FileUtils.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/ui/Button.h"

using namespace engine;

namespace {

class AtlasTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Relative names such as "mini-atlas.plist" resolve against this root, so it must be set
        // before a test loads anything.
        FileUtils::getInstance()->setResourceRoot(QUILLET_ENGINE_TEST_DATA);
    }
};

TEST_F(AtlasTest, ReadsFramesWithRectanglesRotationAndOriginalSizes) {
    auto* cache = SpriteFrameCache::getInstance();
    ASSERT_TRUE(cache->addSpriteFramesWithFile("mini-atlas.plist"));
    SpriteFrame* knife = cache->getSpriteFrameByName("knife_plain.png");
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->getRect(), Rect(0, 0, 20, 100));
    EXPECT_FALSE(knife->isRotated());
    ASSERT_NE(knife->getTexture(), nullptr);
    EXPECT_EQ(knife->getTexture()->getContentSizeInPixels(), Size(64, 128)) << "read from the PNG itself";

    SpriteFrame* turned = cache->getSpriteFrameByName("turned.png");
    ASSERT_NE(turned, nullptr);
    EXPECT_TRUE(turned->isRotated());
    EXPECT_EQ(turned->getOriginalSize(), Size(10, 30));

    SpriteFrame* trimmed = cache->getSpriteFrameByName("trimmed.png");
    ASSERT_NE(trimmed, nullptr);
    EXPECT_EQ(trimmed->getOffset(), Vec2(1, -2));
    EXPECT_EQ(Sprite::createWithSpriteFrameName("trimmed.png")->getContentSize(), Size(20, 24))
        << "a sprite takes the untrimmed size";

    EXPECT_EQ(cache->getSpriteFrameByName("absent.png"), nullptr);
}

TEST_F(AtlasTest, TheFirstFrameOfANameStaysAndMalformedEntriesAreSkipped) {
    auto* cache = SpriteFrameCache::getInstance();
    ASSERT_TRUE(cache->addSpriteFramesWithFile("mini-atlas.plist"));
    // A frame name that is already taken does not fail the load: the call still returns true, the
    // earlier rectangle stays and the clash is only logged.
    ASSERT_TRUE(cache->addSpriteFramesWithFile("duplicate.plist"));
    EXPECT_EQ(cache->getSpriteFrameByName("knife_plain.png")->getRect(), Rect(0, 0, 20, 100));
    EXPECT_TRUE(env.platform.hasLogLine("already loaded"));
    EXPECT_EQ(cache->getSpriteFrameByName("broken.png"), nullptr);
    EXPECT_FALSE(cache->addSpriteFramesWithFile("no-such.plist"));

    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line reads it. The XML breaks off inside open tags, so the load must
    // return false.
    std::ofstream(env.writableDir() + "garbage.plist") << "<plist><dict><key>frames";
    EXPECT_FALSE(cache->addSpriteFramesWithFile(env.writableDir() + "garbage.plist"));
}

TEST_F(AtlasTest, AKnifeTipIsTheBottomSeventyRowsOfItsFrame) {
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("mini-atlas.plist"));
    Sprite* knife = Sprite::createWithSpriteFrameName("knife_plain.png");
    Rect r = knife->getSpriteFrame()->getRect();
    // The rectangle counts y downwards from the top of the texture, so the last 70 rows of a
    // 100-row frame start at 0 + 100 - 70 = 30.
    Sprite* tip = Sprite::createWithTexture(
        knife->getTexture(), Rect(r.origin.x, r.origin.y + r.size.height - 70, r.size.width, 70));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->getContentSize(), Size(20, 70));
    EXPECT_EQ(tip->getTextureRect(), Rect(0, 30, 20, 70));
    EXPECT_EQ(tip->getTexture(), knife->getTexture());
}

TEST_F(AtlasTest, ImageFilesAndButtonsWithMissingPictures) {
    EXPECT_NE(Sprite::create("mini-atlas.png"), nullptr);
    EXPECT_EQ(Sprite::create("country/zz.png"), nullptr);
    EXPECT_TRUE(FileUtils::getInstance()->isFileExist("mini-atlas.png"));
    EXPECT_FALSE(FileUtils::getInstance()->isFileExist("country/zz.png"));
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("mini-atlas.plist"));

    // An empty name is no picture; a missing one is logged and the button still builds.
    ui::Button* b = ui::Button::create("knife_plain.png", "", "", ui::Widget::TextureResType::PLIST);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getContentSize(), Size(20, 100));
    ui::Button* missing =
        ui::Button::create("gone.png", "gone_on.png", "", ui::Widget::TextureResType::PLIST);
    ASSERT_NE(missing, nullptr);
    // With no picture to measure, the button has zero size, where the one above took the 20 x 100
    // of its normal picture.
    EXPECT_EQ(missing->getContentSize(), Size::ZERO);
    EXPECT_TRUE(env.platform.hasLogLine("gone.png"));

    // A fixed size stretches the pictures; it is not a scale.
    b->setContentSize(Size(260, 260));
    EXPECT_EQ(b->getScaleX(), 1.0f);
    // Once a size has been set by hand, loading another picture must not bring back the picture's
    // own size; turned.png is only 10 x 30.
    b->loadTextureNormal("turned.png", ui::Widget::TextureResType::PLIST);
    EXPECT_EQ(b->getContentSize(), Size(260, 260));
}

TEST_F(AtlasTest, PermissiveModeMakesUpUnknownFrames) {
    auto* cache = SpriteFrameCache::getInstance();
    // This lookup runs before permissive mode is on, so it also shows that a failed lookup is not
    // remembered: the same name succeeds below.
    EXPECT_EQ(cache->getSpriteFrameByName("Bg.png"), nullptr);
    cache->setPermissiveSize(Size(64, 64));
    SpriteFrame* f = cache->getSpriteFrameByName("Bg.png");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getOriginalSize(), Size(64, 64));
    // The same pointer comes back, so a made-up frame is kept under its name and not built anew on
    // each call.
    EXPECT_EQ(cache->getSpriteFrameByName("Bg.png"), f);
}

}  // namespace

namespace {

// A PNG header of the given size: all the headless engine reads of a picture.
void writePng(const std::string& path, uint32_t w, uint32_t h) {
    // An output stream does not create folders, so "country/" has to exist before the file is
    // opened.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Only the first 16 bytes are given here. The remaining eight start as zero and the loop fills
    // them with the width and height.
    unsigned char png[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (int i = 0; i < 4; ++i) {
        // Highest byte first: a width of 72 becomes 0, 0, 0, 72, and one of 300 would become 0, 0,
        // 1, 44.
        png[16 + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
    }
    // Binary mode matters because the header holds line-end bytes, which a text stream may rewrite
    // on some platforms.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
}

}  // namespace

TEST_F(EngineTest, ATextureIsLoadedOncePerNameAndRootWhileMissingFilesAreLookedForAgain) {
    TextureCache* cache = TextureCache::getInstance();
    FileUtils* files = FileUtils::getInstance();
    const std::string a = env.writableDir() + "a/", b = env.writableDir() + "b/";
    writePng(a + "country/kr.png", 72, 48);
    writePng(b + "country/kr.png", 10, 20);

    files->setResourceRoot(a);
    Texture2D* flag = cache->addImage("country/kr.png");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->getContentSizeInPixels(), Size(72, 48));
    // With the file gone, the next call can succeed only from the cache.
    std::filesystem::remove(a + "country/kr.png");
    EXPECT_EQ(cache->addImage("country/kr.png"), flag) << "a loaded texture is not looked for again";

    files->setResourceRoot(b);
    Texture2D* other = cache->addImage("country/kr.png");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getContentSizeInPixels(), Size(10, 20))
        << "the name now means the file under the new root";
    // The full path and the relative name must give the same pointer, so the cache has to
    // recognise the resolved file and not just the text of the name.
    EXPECT_EQ(cache->addImage(b + "country/kr.png"), other) << "one file, one texture, by either name";

    EXPECT_EQ(cache->addImage("country/zz.png"), nullptr);
    EXPECT_TRUE(env.platform.hasLogLine("country/zz.png"));
    writePng(b + "country/zz.png", 4, 4);
    ASSERT_NE(cache->addImage("country/zz.png"), nullptr) << "a missing file is looked for on every call";

    cache->removeAllTextures();
    // The root is still the second folder, so the picture is read again from there. The earlier
    // pointers are not used after the cache is emptied.
    EXPECT_EQ(cache->addImage("country/kr.png")->getContentSizeInPixels(), Size(10, 20));
}
