#include "bridge/JniHelper.h"

#if QUILLET_BRIDGE_JNI

#include "engine/Utf8.h"
#include "quillet/BuildSettings.h"

namespace jnihelper {

namespace {
JavaVM* g_vm = nullptr;
jclass g_hostClass = nullptr;
}  // namespace

void setJavaVM(JavaVM* vm) {
    g_vm = vm;
}
JavaVM* javaVM() {
    return g_vm;
}
void setHostClass(jclass globalRef) {
    g_hostClass = globalRef;
}
const char* hostClassName() {
    return QUILLET_HOST_CLASS;
}

bool getStaticMethodInfo(MethodInfo& info, const char* method, const char* signature) {
    info = MethodInfo{};
    if (!g_vm) return false;
    void* envp = nullptr;
    if (g_vm->GetEnv(&envp, JNI_VERSION_1_6) != JNI_OK || !envp) return false;
    auto* env = static_cast<JNIEnv*>(envp);
    // The host's own exception, if any, is not ours to clear; calling into Java with one pending
    // is not allowed, so the call is skipped.
    if (env->ExceptionCheck()) return false;

    jclass cls =
        g_hostClass ? static_cast<jclass>(env->NewLocalRef(g_hostClass)) : env->FindClass(hostClassName());
    if (!cls) {
        env->ExceptionClear();
        return false;
    }
    jmethodID id = env->GetStaticMethodID(cls, method, signature);
    if (!id) {
        env->ExceptionClear();  // NoSuchMethodError: skipped without a word
        env->DeleteLocalRef(cls);
        return false;
    }
    info.env = env;
    info.classID = cls;
    info.methodID = id;
    return true;
}

LocalString::LocalString(JNIEnv* env, const char* utf8) : _env(env) {
    std::u16string text = engine::utf8::toUtf16(utf8 ? utf8 : "");
    _ref = env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
    if (!_ref) env->ExceptionClear();  // out of memory in the VM: the call is skipped
}

LocalString::~LocalString() {
    if (_ref) _env->DeleteLocalRef(_ref);
}

std::string utf8Of(JNIEnv* env, jstring s) {
    jsize length = env->GetStringLength(s);
    std::u16string text(static_cast<size_t>(length), u'\0');
    if (length > 0) env->GetStringRegion(s, 0, length, reinterpret_cast<jchar*>(text.data()));
    return engine::utf8::fromUtf16(text);
}

}  // namespace jnihelper

#endif  // QUILLET_BRIDGE_JNI
