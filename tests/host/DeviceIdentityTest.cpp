// The device identity the desktop host keeps in the writable folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desktop/DeviceIdentity.h"
#include "engine/testing/Testing.h"

namespace {

using namespace desktop;

// Calls loadOrCreate on a writable folder and checks that it makes one identity, stores it in a
// private file and gives the same one back on later calls. The first test does this in one
// process, with a good file, a bad file and a folder that cannot be used. The second forks twelve
// processes per round, holds them on one pipe, collects their tokens through another and then
// compares the answers with what the folder holds.
TEST(DeviceIdentity, MadeOnceKeptPrivateAndReadBack) {
    engine::testing::EngineFixture fx;
    std::string error, warning;
    auto first = DeviceIdentity::loadOrCreate(fx.writableDir(), error, &warning);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->token.size(), 32u);
    // With the length check above, this pins the token to exactly 32 lowercase hex digits.
    EXPECT_EQ(first->token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_FALSE(first->accountId.empty());
    struct stat st {};
    ASSERT_EQ(stat((fx.writableDir() + DeviceIdentity::kFileName).c_str(), &st), 0);
    // The mask drops the file type bits of st_mode, leaving owner read and write only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto again = DeviceIdentity::loadOrCreate(fx.writableDir(), error, &warning);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->token, first->token);
    EXPECT_EQ(again->accountId, first->accountId);
    // Both calls share this string, so neither making the file nor reading it back may warn.
    EXPECT_TRUE(warning.empty());

    // A file that is not an identity is replaced, and the player is told.
    std::ofstream(fx.writableDir() + DeviceIdentity::kFileName) << "token=abc\n";
    auto replaced = DeviceIdentity::loadOrCreate(fx.writableDir(), error, &warning);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced->token, first->token);
    EXPECT_NE(warning.find("could not be read"), std::string::npos);

    // Nobody, root included, can make a folder under /proc, so this fails whatever user runs the
    // test.
    EXPECT_FALSE(DeviceIdentity::loadOrCreate("/proc/quillet-no-such-folder", error));
    EXPECT_NE(error.find("cannot keep the device identity"), std::string::npos);
}

// Games started together on a fresh folder, or on one whose identity file is bad: every one gets
// the same identity, none fails, and the folder ends with the one private file and no leftovers.
TEST(DeviceIdentity, ProcessesStartingTogetherAgreeOnOne) {
    constexpr int kProcesses = 12, kRounds = 15;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + (round % 2 ? " (bad file)" : " (fresh folder)"));
        engine::testing::EngineFixture fx;
        bool badFile = round % 2 == 1;
        if (badFile) std::ofstream(fx.writableDir() + DeviceIdentity::kFileName) << "token=abc\n";
        int go[2], answers[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(answers), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Each process seeds its own random source, as separate games would.
                engine::setPlatform(nullptr);
                // A child that kept its inherited write end would hold the pipe open and wait for
                // ever in the read below.
                close(go[1]);
                char start;
                if (read(go[0], &start, 1) != 0) _exit(3);  // released all at once by the close
                std::string error;
                auto id = DeviceIdentity::loadOrCreate(fx.writableDir(), error);
                std::string line = (id ? id->token : "failed: " + error) + "\n";
                (void)!write(answers[1], line.data(), line.size());
                // _exit skips the destructors and exit handlers, so the fixture copied by fork is
                // torn down in the parent alone.
                _exit(id ? 0 : 1);
            }
            children.push_back(pid);
        }
        close(go[0]);
        // The read loop below ends only when no write end is left open, the parent's own included.
        close(answers[1]);
        close(go[1]);  // go
        std::string all;
        char buffer[512];
        // Reading to the end before waiting keeps a child from blocking on a full pipe.
        for (ssize_t n; (n = read(answers[0], buffer, sizeof buffer)) > 0;) all.append(buffer, n);
        close(answers[0]);
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::set<std::string> tokens;
        size_t lines = 0;
        for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
            tokens.insert(all.substr(at, end - at));
        EXPECT_EQ(lines, static_cast<size_t>(kProcesses));
        // The set folds equal lines together; a "failed: " line would add a second entry.
        ASSERT_EQ(tokens.size(), 1u) << all;
        EXPECT_EQ(tokens.begin()->size(), 32u) << all;

        std::string error;
        auto kept = DeviceIdentity::loadOrCreate(fx.writableDir(), error);
        ASSERT_TRUE(kept) << error;
        EXPECT_EQ(kept->token, *tokens.begin());
        struct stat st {};
        ASSERT_EQ(stat((fx.writableDir() + DeviceIdentity::kFileName).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::vector<std::string> names;
        if (DIR* d = opendir(fx.writableDir().c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        // Any other visible name, such as a leftover temporary file, would fail this.
        EXPECT_EQ(names, std::vector<std::string>{DeviceIdentity::kFileName});
    }
}

}  // namespace
