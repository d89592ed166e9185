// The match-server record: 180 bytes in both directions, little-endian, written as it lies.
#pragma once

#include <cstddef>
#include <cstdint>

struct message {
    int32_t proc;
    int32_t value1;
    int32_t value2;
    char id[40];
    char text[128];
};
static_assert(sizeof(message) == 180, "a match-server record is 180 bytes");
static_assert(offsetof(message, id) == 12 && offsetof(message, text) == 52, "record layout");

// Client to server.
enum ServerProc : int32_t {
    MsgLogin = 1,
    MsgJoin = 2,
    MsgRelay = 3,
    MsgLeave = 6,
    MsgGiveUp = 7,
    MsgOnlineCount = 8,
};

// Server to client.
enum ServerReply : int32_t {
    ReplyLoggedIn = 1,
    ReplyMatched = 2,
    ReplyRelay = 3,
    ReplyWaitFirst = 4,
    ReplyPeerGone = 5,
    ReplyClose = 6,
    ReplyNoOpponent = 7,
    ReplyOnlineCount = 8,
};

// What a relay (MsgRelay / ReplyRelay) carries in value1.
enum RelaySubtype : int32_t {
    RelayKnifeStuck = 1,
    RelayTimeOver = 4,
    RelayKnifeFailed = 5,
    RelayReadyNext = 6,
    RelayStart = 7,
    RelayLeft = 8,
    RelayRematchAsk = 9,
    RelayNextRound = 10,
    RelayRematchStart = 11,
    RelayEmoticon = 12,
};
