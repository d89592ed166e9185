// One row of a ranking list (its place, nickname, country code, score and a further value), held
// by the scene's lists through their references.
//
// Not built yet: it carries no values so far.
#pragma once

#include "engine/Ref.h"

class RankInfo : public engine::Ref {
  public:
    static RankInfo* create();
};
