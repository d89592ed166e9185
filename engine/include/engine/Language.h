// The device's display language, as the platform reports it.
#pragma once

namespace engine {

// Languages the platform can tell apart. Anything it cannot name is Other.
enum class LanguageType {
    English,
    Chinese,  // any script
    Spanish,
    Russian,
    Korean,
    Japanese,
    Portuguese,
    French,
    German,
    Italian,
    Other,
};

}  // namespace engine
