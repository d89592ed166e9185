// What the host activity answers, on a desktop. The game's host calls (JniBridge.h) arrive here
// through HostServices; the answers go back through the bridge's entry points (hostReturn...),
// one frame later and on the game loop's thread, as a device's host would deliver them.
//
// - country code: the configured one (--country, the locale's region, or KR);
// - device identity: the one kept in the writable folder (or --device-token); never printed;
// - rewarded advertising: a request (31 or 71) is shown as a short pause and then reported as
//   watched (kind 9), followed by the report that lets the game hide its loading overlay (10 for
//   31, 70 with result 1 for 71); the other codes are printed only;
// - local notifications: printed on standard output with their delay and id, and so are
//   cancellations;
// - hiding the menu bar: nothing to do on a desktop.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/JniBridge.h"

namespace desktop {

class DesktopHost : public HostServices {
  public:
    struct Config {
        std::string country = "KR";
        std::string token, accountId, accountName;
        double adSeconds = 1.5;  // how long a rewarded ad "plays"
    };

    DesktopHost(Config config, std::ostream& out);
    ~DesktopHost() override;

    // Makes this the host the game's calls reach (until destroyed).
    void install();

    // Delivers the answers that are due by this game time (call between frames).
    void deliverDue(double gameTime);
    // Whether an advertisement is being shown (the window draws a banner over the game).
    bool showingAd() const { return _adsShowing > 0; }

    void getCountryCode() override;
    void getDeviceID() override;
    void hideMenuBar() override;
    void callTapjoy(int code, int value) override;
    void showLocalNotification(const std::string& text, int delaySeconds, int id) override;
    void cancelLocalNotification(int id) override;

  private:
    void later(double delay, std::function<void()> answer);

    struct Pending {
        double due;
        std::function<void()> answer;
    };
    Config _config;
    std::ostream& _out;
    std::vector<Pending> _pending;
    double _now = 0;
    int _adsShowing = 0;
    bool _installed = false;
};

}  // namespace desktop
