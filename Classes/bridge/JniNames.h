// The names the host activity and the library share over JNI.
//
// The host activity's class is one build setting, QUILLET_HOST_CLASS ("com/quillet/game/AppActivity",
// slash form), used as it is for the method lookups. The build also writes its mangled form,
// QUILLET_HOST_CLASS_JNI (com_quillet_game_AppActivity), from which the exported native names are
// pasted: Java_<mangled class>_<method>. JniNatives.cpp checks at compile time that the mangled
// form is the one mangle() gives for the setting, so the two cannot drift apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Utf8.h"

namespace jninames {

// Feeds the JNI short-name mangling of a class or method name (UTF-8) to out, one char at a time:
// '/' and '.' become '_', '_' becomes "_1", ';' "_2", '[' "_3", ASCII letters and digits stay, and
// every other character becomes "_0xxxx" for each of its UTF-16 units (lower-case hex), so '$'
// is "_00024". Returns false when the name is not valid UTF-8 (engine/Utf8.h decodes it).
template <class Out>
constexpr bool mangleInto(std::string_view name, Out&& out) {
    auto hex4 = [&out](uint32_t unit) {
        constexpr char digits[] = "0123456789abcdef";
        out('_');
        out('0');
        for (int shift = 12; shift >= 0; shift -= 4) out(digits[(unit >> shift) & 0xF]);
    };
    size_t i = 0;
    while (i < name.size()) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            ++i;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                out(static_cast<char>(c));
            } else if (c == '/' || c == '.') {
                out('_');
            } else if (c == '_' || c == ';' || c == '[') {
                out('_');
                out(c == '_' ? '1' : c == ';' ? '2' : '3');
            } else {
                hex4(c);
            }
            continue;
        }
        engine::utf8::Decoded d = engine::utf8::decode(name, i);
        if (d.length == 0) return false;
        i += d.length;
        uint32_t cp = d.codePoint;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            hex4(0xD800 + (cp >> 10));
            hex4(0xDC00 + (cp & 0x3FF));
        } else {
            hex4(cp);
        }
    }
    return true;
}

// The mangled name, or "" when the name is not valid UTF-8.
std::string mangle(std::string_view name);

// Whether expected is exactly the mangled form of name (usable in static_assert).
constexpr bool mangledEquals(std::string_view name, std::string_view expected) {
    size_t at = 0;
    bool same = true;
    bool valid = mangleInto(name, [&](char c) {
        if (at >= expected.size() || expected[at] != c) same = false;
        ++at;
    });
    return valid && same && at == expected.size();
}

}  // namespace jninames

// Java_<mangled host class>_<method>, as one identifier.
#define QUILLET_JNI_PASTE(prefix, method) Java_##prefix##_##method
#define QUILLET_JNI_NAME(prefix, method) QUILLET_JNI_PASTE(prefix, method)
#define QUILLET_JNI_STRINGIZE2(x) #x
#define QUILLET_JNI_STRINGIZE(x) QUILLET_JNI_STRINGIZE2(x)
