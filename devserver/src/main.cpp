// quillet-devserver: the match server and the web API on loopback, for playing and testing the
// game on a machine without the operator's servers.
//
// Exit status: 0 after a clean stop (SIGTERM or SIGINT), 1 when it cannot start (a port, the state
// file unreadable or nothing writable beside it), 2 for a bad command line or cipher setting,
// 3 when another devserver holds the same state file.
#include <quillet/BuildSettings.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "Devserver.h"

namespace {

constexpr int kExitCannotStart = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStateInUse = 3;

void usage() {
    std::cerr
        << "usage: quillet-devserver [--web-port N] [--match-port N] [--key K] [--iv HEX] [--state FILE]\n"
           "  --web-port N    web API and control port (default 8480; 0 picks a free one)\n"
           "  --match-port N  match-server port (default 3333; 0 picks a free one)\n"
           "  --key K         request key, 16 ASCII characters (default: the build's setting)\n"
           "  --iv HEX        request IV, 32 hexadecimal digits (default: the build's setting)\n"
           "  --state FILE    keep the players in FILE across restarts (default: in memory)\n"
           "Exit status: 0 stopped, 1 cannot start, 2 bad usage, 3 the state file is in use.\n";
}

bool parsePort(const char* text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 65535) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    devserver::Options options;
    std::string key = QUILLET_DEFAULT_REQUEST_KEY;
    std::string iv = QUILLET_DEFAULT_REQUEST_IV_HEX;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        if (!hasValue) {
            std::cerr << "quillet-devserver: " << arg << " needs a value\n";
            usage();
            return kExitUsage;
        }
        const char* value = argv[++i];
        if (arg == "--web-port") {
            if (!parsePort(value, options.webPort)) {
                std::cerr << "quillet-devserver: --web-port takes 0..65535\n";
                return kExitUsage;
            }
        } else if (arg == "--match-port") {
            if (!parsePort(value, options.matchPort)) {
                std::cerr << "quillet-devserver: --match-port takes 0..65535\n";
                return kExitUsage;
            }
        } else if (arg == "--key") {
            key = value;
        } else if (arg == "--iv") {
            iv = value;
        } else if (arg == "--state") {
            options.statePath = value;
        } else {
            std::cerr << "quillet-devserver: unknown option " << arg << "\n";
            usage();
            return kExitUsage;
        }
    }
    std::string error;
    const auto cipher = devserver::CipherSettings::parse(key, iv, &error);
    if (!cipher) {
        std::cerr << "quillet-devserver: " << error << "\n";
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
