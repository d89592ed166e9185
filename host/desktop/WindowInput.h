// The host's one input path: window events (mouse button and motion, keys, typed text) handed to
// one input mapper, as the window's event loop hands it the window's own. The input script and the
// stand-in player build their events here from design points, so what they do reaches the game
// exactly as a person at the window would: a mouse position is a whole pixel of the view, and one
// touch at a time (a press while the button is already down is the mapper's to ignore).
#pragma once

#include <string_view>

#include "engine/sdl/SdlInput.h"

namespace engine {
class GLView;
}

namespace desktop {

class WindowInput {
  public:
    // A window event, as the window's event loop delivers it.
    void send(const SDL_Event& event, engine::GLView* view);
    // A mouse button press or release (SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP) or a move with the
    // button held (SDL_MOUSEMOTION), at a design point.
    void mouse(Uint32 type, float designX, float designY, engine::GLView* view);
    // A key down or up (SDL_KEYDOWN, SDL_KEYUP): Escape, Enter or Backspace.
    void key(Uint32 type, SDL_Keycode code, engine::GLView* view);
    // Typed text, valid UTF-8: as many text events as it takes, each cut at a character boundary.
    void text(std::string_view typed, engine::GLView* view);
    // Whether the button is down (a touch is in progress).
    bool touching() const { return _mapper.touching(); }
    engine::sdl::InputMapper& mapper() { return _mapper; }

  private:
    engine::sdl::InputMapper _mapper;
};

}  // namespace desktop
