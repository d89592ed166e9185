// The engine's outside services on a desktop: the message box is printed and, in a window, shown
// over the game until it is dismissed; a URL is printed, and opened with xdg-open only when it is
// http or https and the host has a window; the log goes to standard error.
#pragma once

#include <deque>
#include <ostream>
#include <string>

#include "engine/Platform.h"

namespace desktop {

class DesktopPlatform : public engine::Platform {
  public:
    struct MessageBox {
        std::string title, text;
    };

    DesktopPlatform(std::ostream& out, std::ostream& log) : _out(out), _log(log) {}

    // Whether URLs are really opened (only a host with a window does).
    void setOpensUrls(bool on) { _opensUrls = on; }
    // Whether message boxes wait on screen to be dismissed (only a host with a window has one).
    void setShowsMessageBoxes(bool on) { _showsBoxes = on; }

    void messageBox(const std::string& text, const std::string& title) override;
    bool openURL(const std::string& url) override;
    void log(const std::string& tag, const std::string& line) override;

    // The message box on screen, if any, and its dismissal.
    const MessageBox* currentMessageBox() const { return _boxes.empty() ? nullptr : &_boxes.front(); }
    void dismissMessageBox() {
        if (!_boxes.empty()) _boxes.pop_front();
    }

    // Whether a URL may be handed to the system's opener: http or https, nothing unprintable.
    static bool isWebUrl(const std::string& url);

  private:
    std::ostream& _out;
    std::ostream& _log;
    std::deque<MessageBox> _boxes;
    bool _opensUrls = false, _showsBoxes = false;
};

}  // namespace desktop
