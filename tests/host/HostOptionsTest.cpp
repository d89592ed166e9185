// The desktop host's command line and the country it answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "desktop/HostOptions.h"

namespace {

using namespace desktop;

// Runs parseOptions on argument lists and checks the HostOptions it fills or the one-line error it
// gives, then checks the country chooseCountry picks from those options and the locale. Accepted
// flags, refused flags and the country each have a test, and a fresh HostOptions per case keeps
// one case from colouring the next. The country test pins the locale variables with Environment,
// which puts the old values back after each case.
TEST(HostOptions, FlagsAreRead) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parseOptions({"--headless",
                              "--seconds",
                              "2.5",
                              "--dump-tree",
                              "t.json",
                              "--screenshot",
                              "s.png",
                              "--input",
                              "in.txt",
                              "--country",
                              "jp",
                              "--device-token",
                              "abc-123",
                              "--writable",
                              "/tmp/w",
                              "--assets",
                              "/tmp/a",
                              "--window",
                              "1080x2160",
                              "--mute",
                              "--verbose",
                              "--seed",
                              "18446744073709551615",
                              "--realtime",
                              "--play",
                              "reckless"},
                             o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.dumpTree, "t.json");
    EXPECT_EQ(o.screenshot, "s.png");
    EXPECT_EQ(o.input, "in.txt");
    // The flag was given as "jp"; the code is kept in capitals.
    EXPECT_EQ(o.country, "JP");
    EXPECT_EQ(o.deviceToken, std::optional<std::string>("abc-123"));
    EXPECT_EQ(o.writable, "/tmp/w");
    EXPECT_EQ(o.assets, "/tmp/a");
    EXPECT_EQ(o.width, 1080);
    EXPECT_EQ(o.height, 2160);
    EXPECT_TRUE(o.mute);
    EXPECT_TRUE(o.verbose);
    // This is 2^64 - 1, the largest seed that fits; the next test shows that one more is refused
    // instead of wrapping to 0.
    EXPECT_EQ(o.seed, std::optional<uint64_t>(18446744073709551615ull));
    EXPECT_TRUE(o.realtime);
    EXPECT_EQ(o.play, std::optional<PlayPolicy>(PlayPolicy::Reckless));
    // Still true with --realtime given beside --headless.
    EXPECT_TRUE(o.fixedStep());

    // No arguments at all is valid. The seed and the policy are optionals, so "not given" stays
    // distinct from a seed of 0 or the idle policy.
    HostOptions plain;
    ASSERT_TRUE(parseOptions({}, plain, error));
    EXPECT_FALSE(plain.seed);
    EXPECT_FALSE(plain.realtime);
    EXPECT_FALSE(plain.play);
    // The first pair is spelled out because the list's element type is deduced from it; the bare
    // braces after it could not supply one.
    for (auto [name, policy] : {std::pair<const char*, PlayPolicy>{"idle", PlayPolicy::Idle},
                                {"safe", PlayPolicy::Safe},
                                {"reckless", PlayPolicy::Reckless}}) {
        HostOptions p;
        ASSERT_TRUE(parseOptions({"--play", name}, p, error)) << error;  // a window may have one too
        EXPECT_EQ(p.play, std::optional<PlayPolicy>(policy)) << name;
    }
}

TEST(HostOptions, ABadFlagGivesOneLineNamingIt) {
    // Each entry pairs the arguments with the text the error must begin with. Some sit just past a
    // limit: "0x100" has a width of zero, and 18446744073709551616 is 2^64.
    struct Case {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--seconds"}, "--seconds: needs a value"},
        {{"--seconds", "-1"}, "--seconds: expected"},
        {{"--seconds", "5s"}, "--seconds: expected"},
        {{"--country", "KOR"}, "--country: expected"},
        {{"--country", "k1"}, "--country: expected"},
        {{"--device-token", "has space"}, "--device-token: expected"},
        {{"--device-token", std::string(263, 'a')}, "--device-token: expected"},
        {{"--window", "100"}, "--window: expected"},
        {{"--window", "0x100"}, "--window: expected"},
        {{"--screenshot", "s.png"}, "--screenshot: needs --seconds"},
        {{"--dump-tree", "t.json"}, "--dump-tree: needs --seconds"},
        {{"--seed"}, "--seed: needs a value"},
        {{"--seed", "-1"}, "--seed: expected"},
        {{"--seed", "1.5"}, "--seed: expected"},
        {{"--seed", "18446744073709551616"}, "--seed: expected"},
        {{"--realtime"}, "--realtime: needs --headless"},
        {{"--play"}, "--play: needs a value"},
        {{"--play", "careful"}, "--play: expected idle, safe or reckless"},
        {{"--play", "Safe"}, "--play: expected"},
        {{"--fullscreen"}, "unknown option '--fullscreen'"},
    };
    for (const Case& c : cases) {
        HostOptions o;
        std::string error;
        EXPECT_FALSE(parseOptions(c.args, o, error)) << c.named;
        // rfind with position 0 can match only at the very start, so 0 means the error begins with
        // the expected text.
        EXPECT_EQ(error.rfind(c.named, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// Sets environment variables for as long as it lives; a null value unsets the variable. List each
// name once: a repeated name would save the value set a moment before and restore that last. The
// environment belongs to the whole process, so the restore also protects later tests.
class Environment {
  public:
    explicit Environment(std::vector<std::pair<const char*, const char*>> values) {
        for (auto& [name, value] : values) {
            // Copied into a string before the change, since setenv or unsetenv may invalidate the
            // pointer getenv returned. An unset variable is saved as nullopt, apart from one set
            // to an empty string.
            const char* old = std::getenv(name);
            _saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    ~Environment() {
        for (auto& [name, value] : _saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> _saved;
};

TEST(HostOptions, TheCountryComesFromTheFlagElseTheLocaleElseKorea) {
    struct Case {
        const char *lcAll, *lang, *flag, *country;
    } cases[] = {
        {nullptr, "ja_JP.UTF-8", nullptr, "JP"},
        {"en_US.UTF-8", "ja_JP.UTF-8", nullptr, "US"},  // LC_ALL wins
        {nullptr, "C.UTF-8", nullptr, "KR"},            // no region
        {nullptr, "POSIX", nullptr, "KR"},
        {nullptr, nullptr, nullptr, "KR"},
        {nullptr, "de_DE@euro", nullptr, "DE"},
        {nullptr, "ja_JP.UTF-8", "br", "BR"},  // the flag wins
    };
    for (const Case& c : cases) {
        // LC_MESSAGES is cleared so that the setting of whoever runs the test cannot decide the
        // result. The object must stay in scope until chooseCountry has answered.
        Environment env({{"LC_ALL", c.lcAll}, {"LC_MESSAGES", nullptr}, {"LANG", c.lang}});
        HostOptions o;
        std::string error;
        std::vector<std::string> args;
        if (c.flag) args = {"--country", c.flag};
        ASSERT_TRUE(parseOptions(args, o, error));
        // The region is the part after the underscore: "de_DE@euro" gives DE, while "C.UTF-8" has
        // none and falls back to KR.
        EXPECT_EQ(chooseCountry(o), c.country) << (c.lang ? c.lang : "-");
    }
}

}  // namespace
