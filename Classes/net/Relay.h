// A relay from the opponent, read from one ReplyRelay record. The record carries four floats in its
// text field (offsets 52, 56, 60, 64); the game's uses of them are whole numbers taken by
// truncation (the knife slot, the knives thrown in the turn, the channel, the emoticon) and two
// plain values (the target's angle, the failed knife's stop height).
//
// The floats come from the other player through the server and may be anything. A value becomes a
// number the game uses only after it is found finite and in its range, so no table is indexed and
// no picture name is built from a value that was never checked: slot 0..99, thrown 0..3, channel
// 0..9, emoticon 1..4, angle finite, stop height within the 1280-point canvas. A relay that fails
// a check is dropped whole, as is one of a subtype that does nothing here (2, 3, anything outside
// 1..12) and a round-start relay (start, next round, rematch start) sent to player 2, who only
// ever sends those.
#pragma once

#include <optional>

#include "net/Message.h"

struct Relay {
    RelaySubtype subtype = RelayKnifeStuck;
    int slot = 0;      // knife stuck, knife failed: the knife's slot
    int thrown = 0;    // knife stuck, knife failed: knives thrown in the turn so far
    int channel = 0;   // start, next round, rematch start: the channel index
    int emoticon = 0;  // emoticon: EmoticonId
    float angle = 0;   // knife stuck, knife failed: the sender's target angle
    float stopY = 0;   // knife failed: the height the knife stopped at
};

namespace relay {

constexpr int kSlots = 100;
constexpr int kMaxThrown = 3;
constexpr int kChannels = 10;
constexpr int kEmoticons = 4;
constexpr float kCanvasHeight = 1280;

// The four floats of a record's text field, in order.
void floatsOf(const message& record, float (&data)[4]);

// The relay a ReplyRelay record carries for a player (playerNumber 1 or 2), or nothing when it is
// dropped (see above). Reads value1 and the floats only.
std::optional<Relay> decode(const message& record, int playerNumber);

}  // namespace relay
