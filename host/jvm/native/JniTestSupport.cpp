// The test-only part of the JVM test library, built with the bridge's real sources: JNI_OnLoad
// hands the VM and the host class to the bridge (what the engine's start-up code does on a
// device), the game's side of the answers is recorded instead of reaching a scene, and the test
// class HostBridgeTest gets natives that call the bridge's wrappers. Those natives are registered
// here rather than exported, so that the library exports exactly the host activity's five.
#include <jni.h>

#include <string>
#include <vector>

#include "bridge/JniBridge.h"
#include "bridge/JniHelper.h"
#include "bridge/LocalNotification.h"

namespace {

std::vector<std::string> g_answers;
jclass g_hostClass = nullptr;

std::string shown(const char* s) {
    return s ? s : "<null>";
}

void callWrapper(JNIEnv* env, jclass, jint which, jstring jtext, jint a, jint b, jint times) {
    std::string text = jtext ? jnihelper::utf8Of(env, jtext) : std::string();
    const char* t = jtext ? text.c_str() : nullptr;
    for (jint i = 0; i < times; ++i) {
        switch (which) {
            case 0:
                JavaJniGetCountryCode();
                break;
            case 1:
                JavaJniGetDeviceID();
                break;
            case 2:
                JavaJniHideMenuBar();
                break;
            case 3:
                JavaJniCallTapjoy(a, b);
                break;
            case 4:
                LocalNotification::show(t ? t : "", a, b);
                break;
            case 5:
                LocalNotification::cancel(a);
                break;
            case 6:
                LocalNotification::show(nullptr, a, b);
                break;
            case 7:
                LocalNotification::show("ok\xff\xfe", a, b);
                break;  // not UTF-8 (a server's bytes)
            case 8:
                JavaJniGetMediaList();
                break;
            case 9:
                JavaJniScanMedia(t);
                break;
            case 10:
                JavaJniGetThumbnail(t, a);
                break;
            case 11:
                JavaJniOpenVideoLink(t);
                break;
            case 12:
                JavaJniSocialAShareLink(t, t);
                break;
            case 13:
                JavaJniSocialALogin();
                break;
            case 14:
                JavaJniSocialAInvite(t);
                break;
            case 15:
                JavaJniSocialBShareLink(t, t);
                break;
            case 16:
                JavaJniSocialBLogin();
                break;
            default:
                break;
        }
    }
}

jbyteArray takeAnswers(JNIEnv* env, jclass) {
    std::string all;
    for (size_t i = 0; i < g_answers.size(); ++i) {
        if (i) all += '\n';
        all += g_answers[i];
    }
    g_answers.clear();
    jbyteArray out = env->NewByteArray(static_cast<jsize>(all.size()));
    if (out && !all.empty())
        env->SetByteArrayRegion(out, 0, static_cast<jsize>(all.size()),
                                reinterpret_cast<const jbyte*>(all.data()));
    return out;
}

void useClassCache(JNIEnv*, jclass, jboolean on) {
    jnihelper::setHostClass(on ? g_hostClass : nullptr);
}

}  // namespace

// The game's side of the answers (in the game library: HostAnswers.cpp, which reaches GS).
void hostReturnStart() {
    g_answers.push_back("returnStart");
}
void hostReturnCountryCode(const char* code, const char* second) {
    g_answers.push_back("returnCountryCode|" + shown(code) + "|" + shown(second));
}
void hostReturnDeviceID(const char* token, const char* accountId, const char* accountName) {
    g_answers.push_back("returnDeviceID|" + shown(token) + "|" + shown(accountId) + "|" + shown(accountName));
}
void hostReturnTapjoy(int kind, int result, const char* text) {
    g_answers.push_back("returnTapjoy|" + std::to_string(kind) + "|" + std::to_string(result) + "|" +
                        shown(text));
}

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    void* envp = nullptr;
    if (vm->GetEnv(&envp, JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    auto* env = static_cast<JNIEnv*>(envp);
    jclass host = env->FindClass(jnihelper::hostClassName());
    if (!host) return JNI_ERR;
    g_hostClass = static_cast<jclass>(env->NewGlobalRef(host));
    env->DeleteLocalRef(host);
    jnihelper::setJavaVM(vm);
    jnihelper::setHostClass(g_hostClass);

    jclass test = env->FindClass("HostBridgeTest");
    if (!test) return JNI_ERR;
    static const JNINativeMethod methods[] = {
        {const_cast<char*>("callWrapper"), const_cast<char*>("(ILjava/lang/String;III)V"),
         reinterpret_cast<void*>(&callWrapper)},
        {const_cast<char*>("takeAnswers"), const_cast<char*>("()[B"), reinterpret_cast<void*>(&takeAnswers)},
        {const_cast<char*>("useClassCache"), const_cast<char*>("(Z)V"),
         reinterpret_cast<void*>(&useClassCache)},
    };
    jint ok = env->RegisterNatives(test, methods, 3);
    env->DeleteLocalRef(test);
    return ok == JNI_OK ? JNI_VERSION_1_6 : JNI_ERR;
}
