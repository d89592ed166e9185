// How the bridge calls the host activity over JNI (JniBridge.cpp and LocalNotification.cpp).
#pragma once

#include "bridge/JniHelper.h"

#if QUILLET_BRIDGE_JNI
#include <tuple>
#endif

namespace jnicall {

#if QUILLET_BRIDGE_JNI

// One argument of a host call as the VM takes it: ints as they are, texts as Java strings that
// live until the call has returned.
struct IntArg {
    jint value;
    jint get() const { return value; }
    bool ok() const { return true; }
};
inline IntArg javaArg(JNIEnv*, int value) {
    return IntArg{value};
}
inline jnihelper::LocalString javaArg(JNIEnv* env, const char* text) {
    return jnihelper::LocalString(env, text);
}

// Calls a static void method of the host activity, looked up by name and signature now. Returns
// false when there is no Java VM (the caller then takes the HostServices route). A failed lookup,
// a string the VM could not make and an exception thrown by the host method all end the same
// way: the call is over, nothing is pending and no reference is held.
template <class... Args>
bool callStaticVoid(const char* method, const char* signature, Args... args) {
    if (!jnihelper::javaVM()) return false;
    jnihelper::MethodInfo info;
    if (!jnihelper::getStaticMethodInfo(info, method, signature)) return true;
    JNIEnv* env = info.env;
    {
        std::tuple<decltype(javaArg(env, args))...> held{javaArg(env, args)...};
        std::apply(
            [&](auto&... arg) {
                if ((arg.ok() && ...)) env->CallStaticVoidMethod(info.classID, info.methodID, arg.get()...);
            },
            held);
        if (env->ExceptionCheck()) env->ExceptionClear();
    }  // the strings are deleted here
    env->DeleteLocalRef(info.classID);
    return true;
}

#else

template <class... Args>
bool callStaticVoid(const char*, const char*, Args...) {
    return false;
}

#endif

}  // namespace jnicall
