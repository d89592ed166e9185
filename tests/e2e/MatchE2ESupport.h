// What the match runs of the quillet program share: a device's first start (past the day's bonus),
// and reading a device's match from the devserver's journal (its fees and results, its records at
// the match server). Header only, on top of E2ESupport.h.
#pragma once

#include <string>
#include <vector>

#include "E2ESupport.h"

namespace e2e {

// Every new device's first lobby opens the day's bonus once the server's date is in, a moment that
// depends on the replies' timing. So a device first runs to the lobby and past its bonus, and the
// match is played on its second start, when the day is already checked.
struct FirstStart {
    Exit exit;
    bool bonusShown = false;
};

inline FirstStart firstStart(const std::string& program, const devserver::DevserverProcess& server,
                             const std::string& writable, const std::string& token,
                             const std::string& outPrefix) {
    const std::string script = outPrefix + "-first.txt", tree = outPrefix + "-first.json";
    std::ofstream(script) << "3.5 360 640      # the title\n";
    FirstStart r;
    r.exit = runProgram(program,
                        {"--writable", writable, "--device-token", token, "--country", "US", "--input",
                         script, "--seconds", "10", "--dump-tree", tree},
                        server, outPrefix + "-first");
    r.bonusShown = drawsFrame(json::parse(readFile(tree), nullptr, false), "DailyBonus_bg.png");
    return r;
}

// Both starts succeeded and the second will find the day checked.
inline void expectFirstStart(const FirstStart& r) {
    EXPECT_EQ(r.exit.status, 0) << r.exit.err;
    EXPECT_TRUE(r.bonusShown) << "the day's bonus had not opened by the end of the first start";
}

inline bool drawsClass(const json& tree, const char* cls) {
    return drawnOfClass(tree, cls) != nullptr;
}

inline std::string userOf(devserver::ControlClient& control, const std::string& deviceToken) {
    return control.playerByDevice(deviceToken).value("userToken", "");
}

// The device's match transactions in the order they came: entry fees (PROC_STATE 3), wins (4),
// losses (5) and no-show wins (-1); each the request's fields.
inline std::vector<json> matchTransactions(devserver::ControlClient& control,
                                           const std::string& deviceToken) {
    const std::string user = userOf(control, deviceToken);
    std::vector<json> out;
    const json journal = control.get("/_control/journal?kind=web&limit=1000000");
    for (const json& e : journal["entries"]) {
        if (e.value("path", "") != "proc.php") continue;
        const json& r = e["request"];
        if (r.value("DEVICE_TOKEN", "") != user) continue;
        const std::string state = r.value("PROC_STATE", "");
        if (state == "3" || state == "4" || state == "5" || state == "-1") out.push_back(r);
    }
    return out;
}

// "3:-500 5:0 ...": the transactions' states and values, for one comparison.
inline std::string statesAndValues(const std::vector<json>& transactions) {
    std::string out;
    for (const json& r : transactions)
        out += (out.empty() ? "" : " ") + r.value("PROC_STATE", "") + ":" + r.value("PROC_VALUE", "");
    return out;
}

// The match server's journal entries of the device's player, in order.
inline std::vector<json> matchEntries(devserver::ControlClient& control, const std::string& deviceToken) {
    const std::string user = userOf(control, deviceToken);
    std::vector<json> out;
    const json journal = control.get("/_control/journal?kind=match&limit=1000000");
    for (const json& e : journal["entries"])
        if (e.value("token", "") == user) out.push_back(e);
    return out;
}

// The names of those entries that are records ("MsgGiveUp", "ReplyNoOpponent", ...).
inline std::vector<std::string> recordNames(const std::vector<json>& entries) {
    std::vector<std::string> out;
    for (const json& e : entries)
        if (e.contains("name") && e["name"].is_string()) out.push_back(e["name"]);
    return out;
}

}  // namespace e2e
