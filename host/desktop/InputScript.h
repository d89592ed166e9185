// Timed input for tests and demonstrations: a small script of what a person does with the mouse
// and the keyboard. Each step becomes the window's own events (mouse button and motion, keys,
// typed text), handed to the same input mapper the window's events go through, so a script
// reaches the game exactly as a person at the window would. Points are design points, turned
// into the view's pixels as a mouse at that point would report them (whole pixels).
//
//   # comment
//   0.5 360 640                 a tap at design point (360, 640) at 0.5 s of game time
//   2 back                      the back key (Escape) at 2 s
//   3 drag 600 700 100 700      press at (600, 700), move to (100, 700) over 0.3 s, release there
//   3 drag 600 700 100 700 1    the same move over 1 s
//   4 text Zoë #1               types "Zoë #1": the rest of the line, '#' included, UTF-8
//   5 key return                Enter; also "key backspace", and "key backspace 9" for nine presses
//
// Typed text, Enter and Backspace go to the edit box being edited, as the window's do, and are
// dropped when none is; the back key while one is edited closes its keyboard and nothing else.
//
// Steps run one after another in time order. A tap, the back key and a key press down in one
// frame and up in the next; a drag holds the button from its first frame to its last; typed text
// takes one frame. A step starts at its time, or in the frame its predecessor ends, if later.
#pragma once

#include <string>
#include <vector>

#include "desktop/WindowInput.h"

namespace engine {
class GLView;
}

namespace desktop {

struct InputEvent {
    enum class Kind { Tap, Back, Drag, Text, Key };
    enum class Key { Return, Backspace };
    double time = 0;
    Kind kind = Kind::Tap;
    float x = 0, y = 0;      // design points: the tap, or where a drag presses
    float toX = 0, toY = 0;  // design points: where a drag releases
    double seconds = 0;      // how long a drag takes to move (0: it releases in its second frame)
    std::string text;        // typed text, valid UTF-8 without control characters
    Key key = Key::Return;
};

// Reads a script. False, with one line "FILE:LINE: what is wrong" in error, on a malformed line.
// "key NAME N" becomes N key steps (N 1..100).
bool parseInputScript(const std::string& text, const std::string& name, std::vector<InputEvent>& events,
                      std::string& error);
bool loadInputScript(const std::string& path, std::vector<InputEvent>& events, std::string& error);

class InputPlayer {
  public:
    // The events go to input (not owned; it must outlive the player), or to an input path of the
    // player's own when it is null.
    explicit InputPlayer(std::vector<InputEvent> events, WindowInput* input = nullptr);
    // Called once per frame before it runs, with the game time reached so far (seconds): ends or
    // moves on what is held since the frame before, then starts the next step if it is due.
    void feed(double gameTime, engine::GLView* view);
    bool finished() const { return _next >= _events.size() && _held == Held::None; }

  private:
    enum class Held { None, Button, Key, Drag };
    void start(const InputEvent& e, double gameTime, engine::GLView* view);

    std::vector<InputEvent> _events;
    size_t _next = 0;
    Held _held = Held::None;
    InputEvent _current;       // the step being held
    SDL_Keycode _heldKey = 0;  // the key that is down
    double _dragStarted = 0;   // game time of the drag's press
    WindowInput _ownInput;
    WindowInput& _input;
};

}  // namespace desktop
