// The desktop host's message box and URL opener.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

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

}  // namespace
