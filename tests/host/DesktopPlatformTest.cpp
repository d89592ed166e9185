// The desktop host's message box and URL opener.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
