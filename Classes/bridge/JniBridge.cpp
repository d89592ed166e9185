#include "bridge/JniBridge.h"

#include "bridge/JniCall.h"

using jnicall::callStaticVoid;

namespace {
HostServices* g_host = nullptr;
}

HostServices::~HostServices() = default;

void setHostServices(HostServices* services) {
    g_host = services;
}
HostServices* hostServices() {
    return g_host;
}

void JavaJniGetCountryCode() {
    if (callStaticVoid("JniGetCountryCode", "()V")) return;
    if (g_host) g_host->getCountryCode();
}

void JavaJniGetDeviceID() {
    if (callStaticVoid("JniGetDeviceID", "()V")) return;
    if (g_host) g_host->getDeviceID();
}

void JavaJniHideMenuBar() {
    if (callStaticVoid("JniHideMenuBar", "()V")) return;
    if (g_host) g_host->hideMenuBar();
}

void JavaJniCallTapjoy(int code, int value) {
    if (callStaticVoid("JniCallTapjoy", "(II)V", code, value)) return;
    if (g_host) g_host->callTapjoy(code, value);
}

void JavaJniGetMediaList() {
    callStaticVoid("JniGetMediaList", "()V");
}
void JavaJniScanMedia(const char* path) {
    callStaticVoid("JniScanMedia", "(Ljava/lang/String;)V", path);
}
void JavaJniGetThumbnail(const char* path, int id) {
    callStaticVoid("JniGetThumbnail", "(Ljava/lang/String;I)V", path, id);
}
void JavaJniOpenVideoLink(const char* url) {
    callStaticVoid("JniOpenVideoLink", "(Ljava/lang/String;)V", url);
}
void JavaJniSocialAShareLink(const char* url, const char* text) {
    callStaticVoid("JniSocialAShareLink", "(Ljava/lang/String;Ljava/lang/String;)V", url, text);
}
void JavaJniSocialALogin() {
    callStaticVoid("JniSocialALogin", "()V");
}
void JavaJniSocialAInvite(const char* text) {
    callStaticVoid("JniSocialAInvite", "(Ljava/lang/String;)V", text);
}
void JavaJniSocialBShareLink(const char* url, const char* text) {
    callStaticVoid("JniSocialBShareLink", "(Ljava/lang/String;Ljava/lang/String;)V", url, text);
}
void JavaJniSocialBLogin() {
    callStaticVoid("JniSocialBLogin", "()V");
}
