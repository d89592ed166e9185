#include "economy/RankInfo.h"

RankInfo* RankInfo::create() {
    auto* v = new RankInfo();
    v->autorelease();
    return v;
}
