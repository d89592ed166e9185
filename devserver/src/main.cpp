// quillet-devserver: the match server and the web API on loopback, for playing and testing the
// game on a machine without the operator's servers.
//
// Exit status: 0 after a clean stop (SIGTERM or SIGINT), 1 when it cannot start (a port, the state
// file unreadable or nothing writable beside it), 2 for a bad command line or cipher setting,
// 3 when another devserver holds the same state file.
#include <fcntl.h>
#include <quillet/BuildSettings.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "Devserver.h"

namespace {

constexpr int kExitCannotStart = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStateInUse = 3;

void usage() {
    std::cerr
        << "usage: quillet-devserver [--web-port N] [--match-port N] [--key-file FILE] [--iv-file FILE]\n"
           "                         [--key K] [--iv HEX] [--state FILE]\n"
           "  --web-port N     web API and control port (default 8480; 0 picks a free one)\n"
           "  --match-port N   match-server port (default 3333; 0 picks a free one)\n"
           "  --key-file FILE  request key from FILE, 16 ASCII characters (one final newline is dropped)\n"
           "  --iv-file FILE   request IV from FILE, 32 hexadecimal digits\n"
           "  --key K          request key on the command line (visible to ps: prefer the file)\n"
           "  --iv HEX         request IV on the command line\n"
           "  --state FILE     keep the players in FILE across restarts (default: in memory)\n"
           "The key and IV come from the flag, else the file, else QUILLET_REQUEST_KEY and\n"
           "QUILLET_REQUEST_IV, else the build's settings.\n"
           "Exit status: 0 stopped, 1 cannot start, 2 bad usage, 3 the state file is in use.\n";
}

bool parsePort(const char* text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 65535) return false;
    out = static_cast<int>(v);
    return true;
}

// The whole file, less one final line break; nullopt with the reason (never the content).
std::optional<std::string> readSecretFile(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    bool ok = fd >= 0;
    for (char buf[256]; ok && text.size() <= 4096;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) {
        *error = "cannot read " + path + ": " + std::strerror(err);
        return std::nullopt;
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

// The key or the IV, from the first of: its flag, its file, its environment variable, the build.
struct Secret {
    const char* flagName;
    const char* fileFlagName;
    const char* envName;
    const char* buildDefault;
    std::optional<std::string> flag, file;

    // The text, and in `source` where it came from (for messages, which never show the text).
    std::optional<std::string> resolve(std::string& source, std::string* error) const {
        if (flag) {
            source = flagName;
            return flag;
        }
        if (file) {
            source = std::string(fileFlagName) + " " + *file;
            return readSecretFile(*file, error);
        }
        if (const char* env = std::getenv(envName)) {
            source = envName;
            return std::string(env);
        }
        source = "the build's setting";
        return std::string(buildDefault);
    }
};

}  // namespace

int main(int argc, char** argv) {
    devserver::Options options;
    Secret key{"--key", "--key-file", "QUILLET_REQUEST_KEY", QUILLET_DEFAULT_REQUEST_KEY, {}, {}};
    Secret iv{"--iv", "--iv-file", "QUILLET_REQUEST_IV", QUILLET_DEFAULT_REQUEST_IV_HEX, {}, {}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        if (i + 1 >= argc) {
            std::cerr << "quillet-devserver: " << arg << " needs a value\n";
            usage();
            return kExitUsage;
        }
        const char* value = argv[++i];
        if (arg == "--web-port" || arg == "--match-port") {
            if (!parsePort(value, arg == "--web-port" ? options.webPort : options.matchPort)) {
                std::cerr << "quillet-devserver: " << arg << " takes 0..65535\n";
                return kExitUsage;
            }
        } else if (arg == "--key") {
            key.flag = value;
        } else if (arg == "--iv") {
            iv.flag = value;
        } else if (arg == "--key-file") {
            key.file = value;
        } else if (arg == "--iv-file") {
            iv.file = value;
        } else if (arg == "--state") {
            options.statePath = value;
        } else {
            std::cerr << "quillet-devserver: unknown option " << arg << "\n";
            usage();
            return kExitUsage;
        }
    }
    std::string error, keySource, ivSource;
    const auto keyText = key.resolve(keySource, &error);
    const auto ivText = keyText ? iv.resolve(ivSource, &error) : std::nullopt;
    if (!keyText || !ivText) {
        std::cerr << "quillet-devserver: " << error << "\n";
        return kExitUsage;
    }
    const auto cipher = devserver::CipherSettings::parse(*keyText, *ivText, &error);
    if (!cipher) {
        const bool ivWrong = error.find("IV") != std::string::npos;
        std::cerr << "quillet-devserver: " << (ivWrong ? ivSource : keySource) << ": " << error << "\n";
        return kExitUsage;
    }
    options.cipher = *cipher;

    // SIGTERM and SIGINT are taken by sigwait below; block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    devserver::Devserver server(options);
    devserver::StartFailure failure = devserver::StartFailure::None;
    if (!server.start(&error, &failure)) {
        std::cerr << "quillet-devserver: " << error << "\n";
        return failure == devserver::StartFailure::StateInUse ? kExitStateInUse : kExitCannotStart;
    }
    std::printf("ready web=%d match=%d\n", server.webPort(), server.matchPort());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    std::cerr << "devserver: stopping (" << (received == SIGTERM ? "SIGTERM" : "SIGINT") << ")" << std::endl;
    server.stop();
    return 0;
}
