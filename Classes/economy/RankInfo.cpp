/*
 * Makes autoreleased ranking rows and fills them; each text is copied with the size of its own
 * array as the limit, and a null text is replaced by an empty one first.
 */
#include "economy/RankInfo.h"

#include <new>

#include "net/ReplyFields.h"

RankInfo* RankInfo::create() {
    auto* v = new (std::nothrow) RankInfo();
    if (!v) return nullptr;
    v->autorelease();
    return v;
}

RankInfo::~RankInfo() = default;

void RankInfo::setSongData(int newRank, const char* newNickname, int newValueD, const char* newCountry,
                           unsigned newScore) {
    ReplyFields::copyText(nickname, sizeof nickname, newNickname ? newNickname : "");
    ReplyFields::copyText(country, sizeof country, newCountry ? newCountry : "");
    valueD = newValueD;
    rank = newRank;
    score = newScore;
}
