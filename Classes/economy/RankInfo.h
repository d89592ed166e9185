// One row of a ranking list: the place, the score, the nickname, the country code and a further
// value the server keeps (never drawn). Reference counted: the scene's two ranking lists hold the
// rows, and a new ranking reply clears and refills them. The text fields are fixed: a nickname
// keeps at most 79 bytes and a country code at most 7, each cut on a UTF-8 character boundary and
// zero-terminated, whatever the server sent.
#pragma once

#include <cstdint>

#include "engine/Ref.h"

class RankInfo : public engine::Ref {
  public:
    // A zeroed row handed to the autorelease pool; null when it cannot be made.
    static RankInfo* create();
    ~RankInfo() override;

    // Fills the row; the ranking reply passes its elements A, B, D, C and E in this order. Null
    // texts read as empty.
    void setSongData(int rank, const char* nickname, int valueD, const char* country, unsigned score);

    int32_t rank = 0;
    uint32_t score = 0;
    char nickname[80] = {};
    int32_t valueD = 0;
    char country[8] = {};

  private:
    RankInfo() = default;
};
