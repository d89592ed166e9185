// The rankings: the national and the world list, with the player's own places.
//
// Not built yet: every body says so in the log.
#pragma once

#include "engine/Node.h"

class RankView : public engine::Node {
  public:
    static RankView* createView();
    const char* getDescription() const override { return "RankView"; }
    // Builds the lists from the scene's last ranking reply.
    void setData();
};
