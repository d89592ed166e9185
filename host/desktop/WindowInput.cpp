/*
 * Builds zeroed SDL events from design points, key codes and UTF-8 text and passes each through
 * send to one mapper, which therefore also holds the touch state shared with events given to send
 * directly.
 */
#include "desktop/WindowInput.h"

#include <cmath>
#include <cstring>

#include "engine/Director.h"
#include "engine/Utf8.h"

namespace desktop {

void WindowInput::send(const SDL_Event& event, engine::GLView* view) {
    _mapper.handle(event, view);
}

void WindowInput::mouse(Uint32 type, float designX, float designY, engine::GLView* view) {
    // Without a view the point cannot become pixels, so the event is dropped, a release included;
    // key and text pass a null view on.
    if (!view) return;
    engine::Vec2 at = view->designToScreen({designX, designY});
    int x = static_cast<int>(std::lround(at.x)), y = static_cast<int>(std::lround(at.y));
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    send(e, view);
}

void WindowInput::key(Uint32 type, SDL_Keycode code, engine::GLView* view) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = code;
    // Any code but Escape and Return gets Backspace's scancode, so another key needs its own case
    // here.
    e.key.keysym.scancode = code == SDLK_ESCAPE   ? SDL_SCANCODE_ESCAPE
                            : code == SDLK_RETURN ? SDL_SCANCODE_RETURN
                                                  : SDL_SCANCODE_BACKSPACE;
    send(e, view);
}

void WindowInput::text(std::string_view typed, engine::GLView* view) {
    // A window's text event holds at most 31 bytes; longer text comes as several.
    constexpr size_t kRoom = sizeof(SDL_TextInputEvent::text) - 1;
    while (!typed.empty()) {
        size_t n = engine::utf8::fitBytes(typed, kRoom);
        // When not even one character fits, the rest is dropped; going on would loop forever.
        if (n == 0) break;
        SDL_Event t;
        std::memset(&t, 0, sizeof t);
        t.type = SDL_TEXTINPUT;
        // The zeroed byte after the copy ends the string: 40 ASCII bytes go as 31, then 9.
        std::memcpy(t.text.text, typed.data(), n);
        send(t, view);
        typed.remove_prefix(n);
    }
}

}  // namespace desktop
