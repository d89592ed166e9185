// The JNI side of the host bridge: the Java VM the library runs in and the host activity's class.
//
// Built where jni.h is part of the platform (Android) or where the build asks for it
// (QUILLET_HAVE_JNI, the JVM test library); elsewhere QUILLET_BRIDGE_JNI is 0 and every host call
// takes the HostServices route.
//
// On a device the engine's start-up code hands over the VM (setJavaVM) from the library's
// JNI_OnLoad; the JVM test library does the same from its own.
#pragma once

#if defined(__ANDROID__) || defined(QUILLET_HAVE_JNI)
#define QUILLET_BRIDGE_JNI 1
#else
#define QUILLET_BRIDGE_JNI 0
#endif

#if QUILLET_BRIDGE_JNI

#include <jni.h>

#include <string>

namespace jnihelper {

void setJavaVM(JavaVM* vm);
JavaVM* javaVM();

// A global reference to the host class, taken where the class can be found (JNI_OnLoad runs with
// the application's class loader; a thread attached from native code sees only system classes).
// Not owned. Null: the class is looked up by name on every call.
void setHostClass(jclass globalRef);

// The host activity's class in slash form (the build setting QUILLET_HOST_CLASS).
const char* hostClassName();

struct MethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;  // a local reference: the caller deletes it
    jmethodID methodID = nullptr;
};

// Looks up a static method of the host class on the current thread. On failure it returns false,
// holds no reference and leaves no exception pending. Threads not attached to the VM fail: the
// game calls the host only from the game loop's thread, which the host owns.
bool getStaticMethodInfo(MethodInfo& info, const char* method, const char* signature);

// A Java string made from UTF-8 (through UTF-16, so emoji and invalid bytes are safe), deleted
// with the object. Null when the VM could not make it (no exception is left pending).
class LocalString {
  public:
    LocalString(JNIEnv* env, const char* utf8);
    LocalString(LocalString&& other) noexcept : _env(other._env), _ref(other._ref) { other._ref = nullptr; }
    LocalString(const LocalString&) = delete;
    LocalString& operator=(const LocalString&) = delete;
    ~LocalString();
    jstring get() const { return _ref; }
    bool ok() const { return _ref != nullptr; }

  private:
    JNIEnv* _env;
    jstring _ref = nullptr;
};

// A Java string's text as UTF-8 (read through UTF-16: supplementary characters arrive as true
// four-byte UTF-8). s must not be null.
std::string utf8Of(JNIEnv* env, jstring s);

}  // namespace jnihelper

#endif  // QUILLET_BRIDGE_JNI
