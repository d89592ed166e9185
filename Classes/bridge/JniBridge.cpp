#include "bridge/JniBridge.h"

namespace {
HostServices* g_host = nullptr;
}

HostServices::~HostServices() = default;

void setHostServices(HostServices* services) { g_host = services; }
HostServices* hostServices() { return g_host; }

void JavaJniGetCountryCode() {
    if (g_host) g_host->getCountryCode();
}

void JavaJniGetDeviceID() {
    if (g_host) g_host->getDeviceID();
}

void JavaJniHideMenuBar() {
    if (g_host) g_host->hideMenuBar();
}

void JavaJniCallTapjoy(int code, int value) {
    if (g_host) g_host->callTapjoy(code, value);
}
