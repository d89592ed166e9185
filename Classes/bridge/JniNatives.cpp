// The native methods of the host activity, exported under their standard JNI names
// (Java_<host class>_<method>). Each turns its Java strings into UTF-8 copies, hands them to the
// bridge's answer (JniBridge.h) and lets them go when it has returned.
#include "bridge/JniHelper.h"

#if QUILLET_BRIDGE_JNI

#include <string>

#include "bridge/JniBridge.h"
#include "bridge/JniNames.h"
#include "quillet/BuildSettings.h"
#include "quillet/HostClass.h"

static_assert(jninames::mangledEquals(QUILLET_HOST_CLASS, QUILLET_JNI_STRINGIZE(QUILLET_HOST_CLASS_JNI)),
              "QUILLET_HOST_CLASS_JNI must be the JNI mangling of QUILLET_HOST_CLASS");

#define HOST_NATIVE(method) QUILLET_JNI_NAME(QUILLET_HOST_CLASS_JNI, method)

namespace {

// A Java string argument as UTF-8 for the length of one call. A null string stays null (nullptr)
// only where the game gives null a meaning; elsewhere it is "".
class Utf8Arg {
  public:
    Utf8Arg(JNIEnv* env, jstring s) : _null(s == nullptr) {
        if (s) _text = jnihelper::utf8Of(env, s);
    }
    const char* text() const { return _text.c_str(); }
    const char* textOrNull() const { return _null ? nullptr : _text.c_str(); }

  private:
    std::string _text;
    bool _null;
};

}  // namespace

// The second parameter is the host class for static natives and the activity for instance ones;
// it is not used either way.
extern "C" {

JNIEXPORT void JNICALL HOST_NATIVE(returnStart)(JNIEnv*, jobject) {
    hostReturnStart();
}

JNIEXPORT void JNICALL HOST_NATIVE(returnCountryCode)(JNIEnv* env, jobject, jstring code, jstring second) {
    Utf8Arg codeText(env, code), secondText(env, second);
    hostReturnCountryCode(codeText.text(), secondText.text());
}

JNIEXPORT void JNICALL HOST_NATIVE(returnDeviceID)(JNIEnv* env, jobject, jstring token, jstring accountId,
                                                   jstring accountName) {
    Utf8Arg tokenText(env, token), idText(env, accountId), nameText(env, accountName);
    // A null token is how the host says "not yet"; the game then asks again.
    hostReturnDeviceID(tokenText.textOrNull(), idText.text(), nameText.text());
}

JNIEXPORT void JNICALL HOST_NATIVE(returnTapjoy)(JNIEnv* env, jobject, jint kind, jint result, jstring text) {
    Utf8Arg textArg(env, text);
    hostReturnTapjoy(kind, result, textArg.text());
}

// Java: nativeCppFunc(Object unused, String, String). The strings are read and let go; the game
// has nothing to do with them.
JNIEXPORT void JNICALL HOST_NATIVE(nativeCppFunc)(JNIEnv* env, jobject, jobject, jstring first,
                                                  jstring second) {
    Utf8Arg a(env, first), b(env, second);
    (void)a;
    (void)b;
}

}  // extern "C"

#endif  // QUILLET_BRIDGE_JNI
