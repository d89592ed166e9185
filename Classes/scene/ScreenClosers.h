// What the back key closes, kept as data. The scene's back-key handler pops the id on top of the
// screen stack and runs the close step registered for that id; an id without one only changes the
// depth. A screen may also register a step for the moment it is back on top after a pop, and a
// test that makes the back key leave it alone for now (nothing is popped). Each screen registers
// its own steps beside its code (its static registerScreens), so the handler never reaches into a
// screen's children.
#pragma once

#include "scene/GameTypes.h"

class GameScene;

class ScreenClosers {
  public:
    // poppedIndex: where the popped id stood (the entry above the new top).
    using Close = void (*)(GameScene& scene, int poppedIndex);
    using Revealed = void (*)(GameScene& scene);
    using Refuses = bool (*)(const GameScene& scene);

    // Ids outside 0..kScreenIdLimit-1 are ignored.
    void onClose(int screenId, Close close);
    void onRevealed(int screenId, Revealed revealed);
    // While refuses answers true, the back key on that screen does nothing.
    void onRefuse(int screenId, Refuses refuses);
    // Null when nothing is registered.
    Close closeOf(int screenId) const;
    Revealed revealedOf(int screenId) const;
    bool refusesBack(const GameScene& scene, int screenId) const;

  private:
    static bool known(int id) { return id >= 0 && id < kScreenIdLimit; }
    Close _close[kScreenIdLimit] = {};
    Revealed _revealed[kScreenIdLimit] = {};
    Refuses _refuses[kScreenIdLimit] = {};
};

// Registers the close steps of every screen of the game (GameScreens.cpp).
void registerGameScreens(ScreenClosers& closers);
