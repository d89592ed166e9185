// The desktop host's message box and URL opener, its log and its random source.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/Testing.h"

#include "desktop/DesktopPlatform.h"

namespace {

using namespace desktop;

TEST(DesktopPlatform, OnlyWebAddressesAreOpenedAndMessageBoxesArePrinted) {
    for (const char* good :
         {"http://example.com/", "https://store.example.invalid/quillet?x=1", "HTTPS://A.B"})
        EXPECT_TRUE(DesktopPlatform::isWebUrl(good)) << good;
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "http://", "https://a b",
                            "https://a\nb", "-help", "ftp://x", ""})
        EXPECT_FALSE(DesktopPlatform::isWebUrl(bad)) << bad;

    std::ostringstream out, log;
    DesktopPlatform platform(out, log);
    EXPECT_FALSE(platform.openURL("file:///etc/passwd"));
    EXPECT_TRUE(platform.openURL("https://example.com/"));  // printed; opened only by a host with a window
    platform.messageBox("Today's all available ads\nwere watched.", "Information");
    EXPECT_EQ(out.str(),
              "open URL: refused (not an http or https address): file:///etc/passwd\n"
              "open URL: https://example.com/\n"
              "message box: Information: Today's all available ads were watched.\n");
    EXPECT_EQ(platform.currentMessageBox(), nullptr);  // no window: nothing waits on screen

    platform.setShowsMessageBoxes(true);
    platform.messageBox("one", "A");
    platform.messageBox("two", "B");
    ASSERT_NE(platform.currentMessageBox(), nullptr);
    EXPECT_EQ(platform.currentMessageBox()->text, "one");
    platform.dismissMessageBox();
    EXPECT_EQ(platform.currentMessageBox()->title, "B");
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Log lines go to the file (and the console only when verbose), warnings to both; the file keeps
// one previous run and stops, with one line, at its cap.
TEST(DesktopPlatform, TheLogGoesToItsFileWarningsAlsoToTheConsole) {
    engine::testing::EngineFixture fx;
    std::string path = fx.writableDir() + "quillet.log", error;
    std::ofstream(path) << "the run before\n";
    std::ostringstream out, console;
    DesktopPlatform platform(out, console);
    ASSERT_TRUE(platform.openLogFile(path, error)) << error;
    EXPECT_EQ(readAll(path + ".1"), "the run before\n");

    platform.log("quillet", "call startJAVAReady");
    platform.warn("quillet", "the web API did not answer");
    EXPECT_EQ(console.str(), "[quillet] the web API did not answer\n");
    platform.setVerbose(true);
    platform.log("SDL", "a message");
    EXPECT_EQ(console.str(), "[quillet] the web API did not answer\n[SDL] a message\n");
    std::string log = readAll(path);
    EXPECT_NE(log.find("[quillet] call startJAVAReady\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[quillet] the web API did not answer\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[SDL] a message\n"), std::string::npos) << log;
    EXPECT_EQ(out.str(), "");

    platform.setVerbose(false);
    std::string line(200, 'x');
    for (size_t written = 0; written < DesktopPlatform::kMaxLogBytes + 4096; written += line.size())
        platform.log("quillet", line);
    platform.warn("quillet", "still on the console");
    log = readAll(path);
    EXPECT_LE(log.size(), DesktopPlatform::kMaxLogBytes + 200);
    EXPECT_NE(log.find("the rest of this run is not kept"), std::string::npos);
    EXPECT_EQ(log.find("still on the console"), std::string::npos);
    EXPECT_NE(console.str().find("still on the console"), std::string::npos);
}

// --seed: the game's draws (engine::random32) repeat for one seed and differ for another; before
// the seed they come from the system's source.
TEST(DesktopPlatform, ASeedMakesTheGamesRandomNumbersRepeatable) {
    std::ostringstream out, console;
    auto draws = [](int n) {
        std::vector<uint32_t> v;
        for (int i = 0; i < n; ++i) v.push_back(engine::random32());
        return v;
    };
    std::vector<uint32_t> unseeded[2], seeded[3];
    for (int run = 0; run < 3; ++run) {
        DesktopPlatform platform(out, console);
        engine::Platform* before = engine::setPlatform(&platform);
        if (run < 2) unseeded[run] = draws(8);
        platform.seedRandom(run < 2 ? 20240611 : 20240612);
        seeded[run] = draws(64);
        engine::setPlatform(before);
    }
    EXPECT_EQ(seeded[0], seeded[1]);
    EXPECT_NE(seeded[0], seeded[2]);
    EXPECT_NE(unseeded[0], unseeded[1]) << "without a seed, each run draws afresh";
    EXPECT_NE(unseeded[0], std::vector<uint32_t>(seeded[0].begin(), seeded[0].begin() + 8));
    // The draws use the whole range (the game takes them modulo small numbers).
    uint32_t orBits = 0, andBits = ~0u;
    for (uint32_t v : seeded[0]) orBits |= v, andBits &= v;
    EXPECT_EQ(orBits, ~0u);
    EXPECT_EQ(andBits, 0u);
}

}  // namespace
