// Timed input for tests and demonstrations: a small script of taps and back presses, fed to the
// game through the view (design points are mapped to the window's pixels and back, as a mouse
// click would be) and the event dispatcher.
//
//   # comment
//   0.5 360 640     a tap at design point (360, 640) at 0.5 s of game time
//   2 back          the back key at 2 s
//
// A tap presses in one frame and releases in the next; so does the back key.
#pragma once

#include <string>
#include <vector>

namespace engine {
class GLView;
}

namespace desktop {

struct InputEvent {
    enum class Kind { Tap, Back };
    double time = 0;
    Kind kind = Kind::Tap;
    float x = 0, y = 0;  // design points (taps)
};

// Reads a script. False, with one line "FILE:LINE: what is wrong" in error, on a malformed line.
bool parseInputScript(const std::string& text, const std::string& name, std::vector<InputEvent>& events,
                      std::string& error);
bool loadInputScript(const std::string& path, std::vector<InputEvent>& events, std::string& error);

class InputPlayer {
  public:
    explicit InputPlayer(std::vector<InputEvent> events);
    // Called once per frame before it runs, with the game time reached so far: releases what was
    // pressed in the frame before, then presses what is due.
    void feed(double gameTime, engine::GLView* view);
    bool finished() const { return _next >= _events.size() && !_tapHeld && !_backHeld; }

  private:
    std::vector<InputEvent> _events;
    size_t _next = 0;
    bool _tapHeld = false, _backHeld = false;
    float _tapX = 0, _tapY = 0;
};

}  // namespace desktop
