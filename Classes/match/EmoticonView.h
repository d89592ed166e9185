// One emoticon bubble of a match: plays its animation once in a 120 x 120 node, then removes itself.
//
// Not built yet: every body says so in the log.
#pragma once

#include "engine/Node.h"

// The emoticons a player can send (button tag = 10 x id).
enum EmoticonId : int32_t {
    EmoticonAngry = 1,
    EmoticonSad = 2,
    EmoticonWow = 3,
    EmoticonSmile = 4,
};

class EmoticonView : public engine::Node {
  public:
    static EmoticonView* createView();
    const char* getDescription() const override { return "EmoticonView"; }
    // ids 1..4 play their animation and then removeThis; any other id shows nothing.
    void setData(int id);
    void removeThis();
};
