#include "bridge/JniNames.h"

namespace jninames {

std::string mangle(std::string_view name) {
    std::string out;
    if (!mangleInto(name, [&out](char c) { out += c; })) return {};
    return out;
}

}  // namespace jninames
