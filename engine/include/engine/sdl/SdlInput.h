// Input from an SDL window to the engine: the left mouse button (and a touch screen, which SDL
// reports as the mouse) is one touch, pressed, dragged and released, given to the view in window
// pixels, which maps it to design points through the engine's real dispatch. Escape (and the
// Android-style Back key, where SDL reports one) is the back key, code 6. While an edit box is
// being edited, typed text, Backspace and Enter go to it, and Escape ends the editing instead of
// going back.
#pragma once

#include <SDL_events.h>

namespace engine {
class GLView;
}

namespace engine::sdl {

class InputMapper {
  public:
    // Handles one event. Returns true when the event was input the game took (a touch, a key, text).
    bool handle(const SDL_Event& event, GLView* view);
    // Whether the touch is down (the button is held).
    bool touching() const { return _touching; }
    // Ends a touch in progress as cancelled (the window lost the mouse).
    void cancelTouch(GLView* view);

  private:
    bool _touching = false;
    float _lastX = 0, _lastY = 0;
    bool _escapeEndedEditing = false;
};

}  // namespace engine::sdl
