// One emoticon bubble of a match: plays its animation once in a 120 x 120 node (0.25 s a frame),
// then removes itself from its parent. Several bubbles may be up at once, each removing only
// itself. The opponent's bubbles are capped: at most kMaxReceived of them are alive at once, so a
// peer that floods emoticons cannot make the game allocate without bound (createReceived).
#pragma once

#include "engine/Node.h"
#include "engine/Sprite.h"

// The emoticons a player can send (button tag = 10 x id).
enum EmoticonId : int32_t {
    EmoticonAngry = 1,
    EmoticonSad = 2,
    EmoticonWow = 3,
    EmoticonSmile = 4,
};

class EmoticonView : public engine::Node {
  public:
    static constexpr int kMaxReceived = 4;

    static EmoticonView* createView();
    // A bubble for an emoticon the opponent sent, already playing id (1..4), or null when id is
    // out of range or kMaxReceived of the opponent's bubbles are still alive (the emoticon is then
    // dropped). It counts against the cap until it has removed itself (or is destroyed).
    static EmoticonView* createReceived(int id);
    // The opponent's bubbles alive now (0..kMaxReceived).
    static int receivedAlive();

    ~EmoticonView() override;
    const char* getDescription() const override { return "EmoticonView"; }
    // ids 1..4 play their animation and then removeThis; any other id shows nothing.
    void setData(int id);
    // Leaves the parent (with clean-up); the engine keeps the node alive until the frame ends.
    void removeThis();

    // The face that plays; null until setData with an id of 1..4.
    engine::Sprite* face = nullptr;

  private:
    void stopCounting();
    bool _counted = false;
};
