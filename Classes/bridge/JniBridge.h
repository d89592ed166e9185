// The host bridge: the calls from the game to the host activity, and the host's answers.
//
// Calls (JavaJni...): on a device the library runs inside the host's Java VM, and every call looks
// up a static void method of the host activity by name and JNI signature, on every call. A method
// that is missing, or present with another signature, is skipped without a word and no Java
// exception is left behind. Without a Java VM (the desktop host, tests) the same calls go to the
// installed HostServices. Nothing is returned: answers come back later through the entry points
// below.
//
// Answers (hostReturn...): the native methods of the host activity (Java_<host class>_returnCountryCode
// and the others, JniNatives.cpp) turn their Java strings into UTF-8 and end here; a host without a
// Java VM calls these directly. Either way they run on the thread of the game loop. The strings
// are only borrowed for the call.
#pragma once

#include <string>

// --- What the game asks of the host ---

void JavaJniGetCountryCode();                 // JniGetCountryCode ()V
void JavaJniGetDeviceID();                    // JniGetDeviceID ()V
void JavaJniHideMenuBar();                    // JniHideMenuBar ()V
void JavaJniCallTapjoy(int code, int value);  // JniCallTapjoy (II)V

// Built the same way; nothing in the game calls them, and a host without a Java VM has no
// counterpart for them. Host methods, all static void:
//   JniGetMediaList ()V, JniScanMedia (Ljava/lang/String;)V, JniGetThumbnail (Ljava/lang/String;I)V,
//   JniOpenVideoLink (Ljava/lang/String;)V, JniSocialAShareLink and JniSocialBShareLink
//   (Ljava/lang/String;Ljava/lang/String;)V, JniSocialALogin and JniSocialBLogin ()V,
//   JniSocialAInvite (Ljava/lang/String;)V.
void JavaJniGetMediaList();
void JavaJniScanMedia(const char* path);
void JavaJniGetThumbnail(const char* path, int id);
void JavaJniOpenVideoLink(const char* url);
void JavaJniSocialAShareLink(const char* url, const char* text);
void JavaJniSocialALogin();
void JavaJniSocialAInvite(const char* text);
void JavaJniSocialBShareLink(const char* url, const char* text);
void JavaJniSocialBLogin();

// --- A host without a Java VM ---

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

// Installs the host's services (not owned); null leaves every call without effect. Used only
// while the library is not running inside a Java VM.
void setHostServices(HostServices* services);
HostServices* hostServices();

// --- The host's answers (main thread) ---

// The host has started: javaReady = 100.
void hostReturnStart();
// The country code and a second string the game keeps but never reads.
void hostReturnCountryCode(const char* code, const char* second);
// The device identity. A null token means "not yet": the game asks again.
void hostReturnDeviceID(const char* token, const char* accountId, const char* accountName);
// An advertising report (kind and result as the host sends them; the text is not used).
void hostReturnTapjoy(int kind, int result, const char* text);
