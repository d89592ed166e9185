// RankInfo: the screen is built by a later part of the game; this declares what the rest of
// the game already calls.
#pragma once

#include "engine/Ref.h"

class RankInfo : public engine::Ref {
  public:
    static RankInfo* create();
};
