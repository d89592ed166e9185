// The counter of the knives the side on turn has left in the turn: that side's knife picture, a
// times sign and one digit. The digit follows setKnifeCount only in a turn of three knives (a
// one-knife turn shows 0), and never leaves 0..3 whatever it is asked to show.
#pragma once

#include "engine/Node.h"
#include "engine/Sprite.h"

class MiniKnifeCountView : public engine::Node {
  public:
    static MiniKnifeCountView* createView();
    const char* getDescription() const override { return "MiniKnifeCountView"; }
    void setData();
    // A turn of count knives begins: the picture of the knife of the side on turn (the equipped
    // one on my turn, else the opponent's; an index outside the knives 0..10 means knife 0), and
    // count as the digit.
    void setKnikeMax(int count);
    // The knives left in the turn (the digit shows it clamped to 0..3; 0 unless the turn has 3).
    void setKnifeCount(int count);

    engine::Sprite* knifeIcon = nullptr;
    engine::Sprite* timesSign = nullptr;
    engine::Sprite* countDigit = nullptr;
    // The knives of the current turn, as last given to setKnikeMax.
    int knifeMax = 0;

  private:
    void showDigit(int n);
};
