// Calls from the game to the host activity. On Android these are static Java methods of the
// host activity, looked up by name and signature on every call; elsewhere a host of our own
// (the desktop host, a test) installs its answers as HostServices. Answers come back later
// through the native entry points (returnCountryCode, returnDeviceID, returnTapjoy, ...).
#pragma once

#include <string>

class HostServices {
public:
    virtual ~HostServices();
    virtual void getCountryCode() = 0;
    virtual void getDeviceID() = 0;
    virtual void hideMenuBar() = 0;
    virtual void callTapjoy(int code, int value) = 0;
    virtual void showLocalNotification(const std::string& text, int delaySeconds, int id) = 0;
    virtual void cancelLocalNotification(int id) = 0;
};

// Installs the host's services (not owned); null leaves every call without effect.
void setHostServices(HostServices* services);
HostServices* hostServices();

void JavaJniGetCountryCode();
void JavaJniGetDeviceID();
void JavaJniHideMenuBar();
void JavaJniCallTapjoy(int code, int value);
