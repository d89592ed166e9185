// Where the placeholder art writes its words: the real generator draws a small manifest into a
// temporary folder, and the pictures are read back pixel by pixel. Screens lay these labels next
// to digit rows and beside each other, so a word with a descender must not rise above one
// without, and a line's columns must stand where their tx and al put them, on one baseline.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/FileUtils.h"
#include "engine/SpriteFrame.h"
#include "engine/testing/Testing.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;

// The ink of a frame: which pixels are clearly drawn.
class FrameInk {
  public:
    FrameInk(SDL_Surface* sheet, const Rect& r)
        : sheet_(sheet),
          x0_(static_cast<int>(r.origin.x)),
          y0_(static_cast<int>(r.origin.y)),
          w_(static_cast<int>(r.size.width)),
          h_(static_cast<int>(r.size.height)) {}

    bool inked(int x, int y) const {
        const auto* row = static_cast<const uint8_t*>(sheet_->pixels) + (y0_ + y) * sheet_->pitch;
        return row[(x0_ + x) * 4 + 3] > 128;
    }
    bool columnInked(int x) const {
        for (int y = 0; y < h_; ++y)
            if (inked(x, y)) return true;
        return false;
    }
    // The lowest inked row (from the top) within the columns [xa, xb); -1 when none.
    int bottom(int xa, int xb) const {
        for (int y = h_ - 1; y >= 0; --y)
            for (int x = xa; x < xb; ++x)
                if (inked(x, y)) return y;
        return -1;
    }
    // The first run of inked columns at or right of x: one letter, as letters of a label do not touch.
    std::pair<int, int> letterFrom(int x) const {
        while (x < w_ && !columnInked(x)) ++x;
        int end = x;
        while (end < w_ && columnInked(end)) ++end;
        return {x, end};
    }
    // The last inked column left of x, plus one.
    int inkEndBefore(int x) const {
        while (x > 0 && !columnInked(x - 1)) --x;
        return x;
    }
    int width() const { return w_; }

  private:
    SDL_Surface* sheet_;
    int x0_, y0_, w_, h_;
};

class LabelPlacement : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillet-labels-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (sheet_) SDL_FreeSurface(sheet_);
        fs::remove_all(dir_);
    }

    // Draws one sheet of these frames with the real tool and loads it.
    void draw(const std::string& frames) {
        std::ofstream(dir_ + "/manifest.txt") << "atlas image/labels.plist 1024x1024\n" << frames;
        std::string command = std::string("'") + QUILLET_TEST_ASSETGEN + "' --manifest '" + dir_ +
                              "/manifest.txt' --out '" + dir_ + "/out' --font '" + QUILLET_TEST_ASSETS_FONT +
                              "' >'" + dir_ + "/log' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(dir_ + "/log").rdbuf();
        FileUtils::getInstance()->setResourceRoot(dir_ + "/out");
        ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("image/labels.plist"));
        SDL_Surface* loaded = IMG_Load((dir_ + "/out/image/labels.png").c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        sheet_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(sheet_, nullptr);
    }

    FrameInk ink(const std::string& frame) {
        SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
        EXPECT_NE(f, nullptr) << frame;
        return FrameInk(sheet_, f ? f->getRect() : Rect());
    }

    engine::testing::EngineFixture fx;
    std::string dir_;
    SDL_Surface* sheet_ = nullptr;
};

TEST_F(LabelPlacement, WordsWithAndWithoutDescendersStandOnOneBaseline) {
    // Like the shop hub's buttons or a popup's pair: one height, one ty, different letters.
    const std::map<std::string, std::string> labels = {
        {"plain.png", "Hx"}, {"tail.png", "Hy"}, {"tails.png", "Hgjpq"}, {"capital.png", "HQ"}};
    std::string frames;
    for (const auto& [name, text] : labels)
        frames += "frame " + name + " 160x60 text ty=30 fs=24 | " + text + "\n";
    ASSERT_NO_FATAL_FAILURE(draw(frames));

    // The bottom of the leading H is the line's baseline.
    FrameInk plain = ink("plain.png");
    auto [h0, h1] = plain.letterFrom(0);
    const int baseline = plain.bottom(h0, h1);
    ASSERT_GT(baseline, 0);
    EXPECT_NEAR(baseline, 60 - 30 + 8, 2) << "a cap height of about 17 centred on the row 30 up";
    for (const auto& [name, text] : labels) {
        FrameInk other = ink(name);
        auto [a, b] = other.letterFrom(0);
        EXPECT_EQ(other.bottom(a, b), baseline) << text;
    }
}

TEST_F(LabelPlacement, PlacedColumnsStandAtTheirOwnPointsOnOneBaseline) {
    // The channel page's info line: a count grows leftwards from x = 197 under the first caption and
    // a fee rightwards from x = 287 under the second.
    ASSERT_NO_FATAL_FAILURE(
        draw("frame cols.png 484x60 text tx=197,287 al=r,l ty=30 fs=24 | Hgy\tHH\n"
             "frame equal.png 484x60 text ty=30 fs=24 | Hgy\tHH\n"));
    FrameInk cols = ink("cols.png");
    int leftEnd = cols.inkEndBefore(287);
    EXPECT_LE(leftEnd, 197);
    EXPECT_GE(leftEnd, 190) << "the first column ends at its point";
    auto [right0, right1] = cols.letterFrom(leftEnd);
    EXPECT_GE(right0, 287);
    EXPECT_LE(right0, 292) << "the second column starts at its point";
    auto [left0, left1] = cols.letterFrom(0);
    EXPECT_EQ(cols.bottom(left0, left1), cols.bottom(right0, right1)) << "the two H share the baseline";

    // Without a tx per column the line is cut into equal columns, each centred in its half.
    FrameInk equal = ink("equal.png");
    auto [e0, e1] = equal.letterFrom(0);
    int firstEnd = equal.inkEndBefore(242);
    EXPECT_NEAR((e0 + firstEnd) / 2.0, 121, 3);
    auto [s0, s1] = equal.letterFrom(242);
    EXPECT_NEAR((s0 + equal.inkEndBefore(484)) / 2.0, 363, 3);
    EXPECT_EQ(equal.bottom(e0, e1), equal.bottom(s0, s1));
}

}  // namespace
