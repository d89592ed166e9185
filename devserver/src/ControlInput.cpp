/*
 * Turns JSON from a control request into range-checked C++ values. parseControlJson yields the
 * top-level object, Members looks members up by name, and the read functions check a single value.
 * Members adds the path of the member to the name it passes on, so an error says which one was
 * wrong. Bad input is reported by throwing std::invalid_argument; an absent member is not an error
 * except in Members::object.
 */
#include "ControlInput.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "Codec.h"

namespace devserver {

using nlohmann::json;

namespace {

// Being noreturn, it can end a function such as readInteger without a return value. A call with
// "a.b" and "true or false" reads "a.b must be true or false".
[[noreturn]] void fail(const std::string& what, const std::string& expected) {
    throw std::invalid_argument(what + " must be " + expected);
}

std::string range(std::int64_t min, std::int64_t max) {
    return std::to_string(min) + ".." + std::to_string(max);
}

// Deepest nesting of arrays and objects in a JSON text, without parsing it (strings skipped).
int nestingDepth(std::string_view text) {
    // Brackets inside strings don't count: {"a":[1,"[["]} gives 2. Mismatched brackets go
    // unnoticed here and are left to the parser.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

json parseControlJson(std::string_view text) {
    // Checked before parsing, so no value deeper than the limit is ever built. Copying or dumping
    // a JSON value recurses once per level.
    if (nestingDepth(text) > kMaxJsonDepth)
        throw std::invalid_argument("the body nests deeper than " + std::to_string(kMaxJsonDepth) +
                                    " levels");
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) throw std::invalid_argument("the body is not JSON");
    if (!j.is_object()) throw std::invalid_argument("the body must be a JSON object");
    return j;
}

// The parser stores whole numbers without a sign as unsigned, negative ones as signed, and those
// with a fraction or exponent as floating point, hence three branches.
std::int64_t readInteger(const json& v, const std::string& what, std::int64_t min, std::int64_t max) {
    const std::string expected = "an integer " + range(min, max);
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // Compared as unsigned, because a value above the int64 range would turn negative when
        // cast. A negative max is ruled out first, as its own cast would become huge and let
        // everything through.
        if (max < 0 || u > static_cast<std::uint64_t>(max)) fail(what, expected);
        const auto i = static_cast<std::int64_t>(u);
        if (i < min) fail(what, expected);
        return i;
    }
    // This test is also true for unsigned values, so the unsigned branch has to come first.
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < min || i > max) fail(what, expected);
        return i;
    }
    if (v.is_number_float()) {
        // Only integral values well inside the int64 range convert without loss.
        const double d = v.get<double>();
        // 3.0 and 1e3 pass, 3.5 does not. The bound lies just below 2^53, up to which a double
        // holds each integer exactly, and it keeps the cast below defined.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e15) fail(what, expected);
        const auto i = static_cast<std::int64_t>(d);
        if (i < min || i > max) fail(what, expected);
        return i;
    }
    fail(what, expected);
}

// Covers the full 64-bit range, which readInteger's signed bounds cannot express. What is left
// falls through to it: 5.0 gives 5, while -1 and text throw.
std::uint64_t readUnsigned(const json& v, const std::string& what) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return static_cast<std::uint64_t>(readInteger(v, what, 0, std::numeric_limits<std::int64_t>::max()));
}

bool readBoolean(const json& v, const std::string& what) {
    if (!v.is_boolean()) fail(what, "true or false");
    return v.get<bool>();
}

float readFloat(const json& v, const std::string& what) {
    if (!v.is_number()) fail(what, "a finite number within the float range");
    const double d = v.get<double>();
    // Tested as a double, before narrowing, since converting a value outside the float range is
    // undefined. Precision beyond a float is simply rounded away.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX))
        fail(what, "a finite number within the float range");
    return static_cast<float>(d);
}

std::string readText(const json& v, const std::string& what, std::size_t maxBytes) {
    const std::string expected = "a string of at most " + std::to_string(maxBytes) + " bytes";
    if (!v.is_string()) fail(what, expected);
    std::string s = fromLenientUtf8(v.get_ref<const std::string&>());
    // The limit applies after mapping back, so a raw byte that takes four bytes in the JSON text
    // counts as one.
    if (s.size() > maxBytes) fail(what, expected);
    return s;
}

// Checks the container only; the elements are left to the caller. Returns v itself, so the result
// lives no longer than v.
const json& readArray(const json& v, const std::string& what, std::size_t maxSize) {
    if (!v.is_array() || v.size() > maxSize)
        fail(what, "an array of at most " + std::to_string(maxSize) + " elements");
    return v;
}

Members::Members(const json& j, std::string where) : j_(j), where_(std::move(where)) {
    if (!j_.is_object()) {
        std::string name = where_;
        // where_ is a prefix ending in a dot, or empty for the top level: "a.b." is reported as
        // "a.b".
        if (!name.empty() && name.back() == '.') name.pop_back();
        throw std::invalid_argument((name.empty() ? std::string("the body") : name) +
                                    " must be a JSON object");
    }
}

bool Members::has(const char* key) const {
    return j_.contains(key);
}

// A member set to null counts as present, so the typed readers reject it instead of using their
// fallback. The pointer refers into the held JSON.
const json* Members::find(const char* key) const {
    const auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
}

std::string Members::name(const char* key) const {
    return where_ + key;
}

std::optional<std::int64_t> Members::integer(const char* key, std::int64_t min, std::int64_t max) const {
    const json* v = find(key);
    if (!v) return std::nullopt;
    return readInteger(*v, name(key), min, max);
}

// The fallback is not checked against min and max, so a caller can pass a value outside them to
// mark absence. A present but bad value still throws.
std::int64_t Members::integer(const char* key, std::int64_t min, std::int64_t max,
                              std::int64_t fallback) const {
    return integer(key, min, max).value_or(fallback);
}

std::optional<std::uint64_t> Members::unsignedInteger(const char* key) const {
    const json* v = find(key);
    if (!v) return std::nullopt;
    return readUnsigned(*v, name(key));
}

std::optional<bool> Members::boolean(const char* key) const {
    const json* v = find(key);
    if (!v) return std::nullopt;
    return readBoolean(*v, name(key));
}

bool Members::boolean(const char* key, bool fallback) const {
    return boolean(key).value_or(fallback);
}

std::optional<std::string> Members::text(const char* key, std::size_t maxBytes) const {
    const json* v = find(key);
    if (!v) return std::nullopt;
    return readText(*v, name(key), maxBytes);
}

std::string Members::text(const char* key, std::size_t maxBytes, const std::string& fallback) const {
    return text(key, maxBytes).value_or(fallback);
}

const json* Members::array(const char* key, std::size_t maxSize) const {
    const json* v = find(key);
    if (!v) return nullptr;
    return &readArray(*v, name(key), maxSize);
}

// The member is required here. Its path becomes the new prefix, so "c" inside "b" inside "a" is
// reported as "a.b.c".
Members Members::object(const char* key) const {
    const json* v = find(key);
    if (!v) throw std::invalid_argument(name(key) + " is missing");
    return Members(*v, name(key) + ".");
}

}  // namespace devserver
