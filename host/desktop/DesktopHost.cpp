/*
 * Answers the game's host calls by queueing closures with a due time, which deliverDue later runs.
 * The time passed to deliverDue is also the clock that new delays count from, so it has to be
 * called regularly for anything to be answered. The closures capture this and stay in the host's
 * own queue, so they are dropped with it.
 */
#include "desktop/DesktopHost.h"

namespace desktop {

namespace {

// Text shown on one line: line breaks and other control characters become spaces.
std::string oneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

}  // namespace

DesktopHost::DesktopHost(Config config, std::ostream& out) : _config(std::move(config)), _out(out) {}

DesktopHost::~DesktopHost() {
    // A host installed after this one keeps its place; only the current host unregisters itself.
    if (_installed && hostServices() == this) setHostServices(nullptr);
}

void DesktopHost::install() {
    setHostServices(this);
    _installed = true;
}

void DesktopHost::later(double delay, std::function<void()> answer) {
    // The delay counts from the last deliverDue: with _now at 10.0, an ad of 1.5 s falls due at
    // 11.5.
    _pending.push_back({_now + delay, std::move(answer)});
}

void DesktopHost::deliverDue(double gameTime) {
    _now = gameTime;
    // Answers may ask again (a new question is answered in a later frame, not in this loop).
    std::vector<Pending> due;
    // Due answers are moved out first because one that calls later() could reallocate _pending and
    // invalidate the iterator. They keep the order of asking, not of due time.
    for (auto it = _pending.begin(); it != _pending.end();) {
        // The tolerance keeps rounding in the game time from holding an answer back another frame.
        if (it->due <= gameTime + 1e-9) {
            due.push_back(std::move(*it));
            it = _pending.erase(it);
        } else {
            ++it;
        }
    }
    for (Pending& p : due) p.answer();
}

void DesktopHost::getCountryCode() {
    _out << "host: country code asked; answering " << _config.country << std::endl;
    later(0, [this] { hostReturnCountryCode(_config.country.c_str(), ""); });
}

void DesktopHost::getDeviceID() {
    // The identity is a credential of the player: it is handed over, never shown.
    _out << "host: device identity asked; answering" << std::endl;
    later(0, [this] {
        hostReturnDeviceID(_config.token.c_str(), _config.accountId.c_str(), _config.accountName.c_str());
    });
}

void DesktopHost::hideMenuBar() {}

void DesktopHost::callTapjoy(int code, int value) {
    if (code != 31 && code != 71) {
        _out << "ad: code " << code << " (value " << value << ")" << std::endl;
        return;
    }
    _out << "ad: showing a rewarded ad for " << _config.adSeconds << " s (code " << code << ", reward "
         << value << ")" << std::endl;
    // A count, not a flag, so that overlapping ads keep showingAd() true until the last one ends.
    ++_adsShowing;
    later(_config.adSeconds, [this, code] {
        --_adsShowing;
        _out << "ad: watched" << std::endl;
        hostReturnTapjoy(9, 1, "");
        if (code == 71)
            hostReturnTapjoy(70, 1, "");
        else
            hostReturnTapjoy(10, 1, "");
    });
}

void DesktopHost::showLocalNotification(const std::string& text, int delaySeconds, int id) {
    _out << "notification: show id " << id << " in " << delaySeconds << " s: " << oneLine(text) << std::endl;
}

void DesktopHost::cancelLocalNotification(int id) {
    _out << "notification: cancel id " << id << std::endl;
}

}  // namespace desktop
