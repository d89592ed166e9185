// Checked reading of the JSON the control surface accepts (and of the state file, which holds the
// same values). Every reader names the member in its error ("peer.script[2].atMs must be an
// integer 0..600000"), and a value of the wrong type or outside its range is refused with
// std::invalid_argument, so a request is either taken whole or refused before anything changes.
// Integers are JSON numbers without a fraction (5.0 counts as 5); booleans are never numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Byte limits of the strings the control surface takes.
constexpr std::size_t kNameBytes = 256;   // tokens, nicknames, countries, paths
constexpr std::size_t kTextBytes = 4096;  // notices, texts, element texts

// Limits shared by the web faults and the match controls.
constexpr std::int64_t kMaxTimes = 1000000;   // replies or records one control spoils
constexpr std::int64_t kMaxDelayMs = 600000;  // 10 minutes

// Deepest nesting a control body may have (the deepest real one, a scripted peer, has 5 levels).
constexpr int kMaxJsonDepth = 32;

// Parses a control body: a JSON object nested at most kMaxJsonDepth deep. Throws
// std::invalid_argument with the reason otherwise.
nlohmann::json parseControlJson(std::string_view text);

// The members of one JSON object, read with range checks. `where` prefixes every error
// ("peer." or "quests[3].").
class Members {
  public:
    // Throws when j is not an object.
    Members(const nlohmann::json& j, std::string where = {});

    bool has(const char* key) const;
    const nlohmann::json* find(const char* key) const;  // null when absent
    std::string name(const char* key) const;            // the member's name for errors

    std::optional<std::int64_t> integer(const char* key, std::int64_t min, std::int64_t max) const;
    std::int64_t integer(const char* key, std::int64_t min, std::int64_t max, std::int64_t fallback) const;
    std::optional<std::uint64_t> unsignedInteger(const char* key) const;  // 0..2^64-1
    std::optional<bool> boolean(const char* key) const;
    bool boolean(const char* key, bool fallback) const;
    // A string of at most maxBytes bytes once mapped back from the lenient UTF-8 (see Codec.h).
    std::optional<std::string> text(const char* key, std::size_t maxBytes) const;
    std::string text(const char* key, std::size_t maxBytes, const std::string& fallback) const;
    // An array of at most maxSize elements.
    const nlohmann::json* array(const char* key, std::size_t maxSize) const;
    Members object(const char* key) const;  // throws when absent or not an object

  private:
    const nlohmann::json& j_;
    std::string where_;
};

// Readers of single values; `what` names the value in the error.
std::int64_t readInteger(const nlohmann::json& v, const std::string& what, std::int64_t min,
                         std::int64_t max);
std::uint64_t readUnsigned(const nlohmann::json& v, const std::string& what);
bool readBoolean(const nlohmann::json& v, const std::string& what);
// A finite number that a float holds (|v| <= FLT_MAX).
float readFloat(const nlohmann::json& v, const std::string& what);
std::string readText(const nlohmann::json& v, const std::string& what, std::size_t maxBytes);
const nlohmann::json& readArray(const nlohmann::json& v, const std::string& what, std::size_t maxSize);

}  // namespace devserver
