// The list of further games, each opening its store page.
//
// Not built yet.
#pragma once

#include "engine/Node.h"

class MoreGamesView : public engine::Node {
  public:
    static MoreGamesView* createView();
    const char* getDescription() const override { return "MoreGamesView"; }
};
