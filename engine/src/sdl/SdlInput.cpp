/*
 * Turns SDL events into the engine's touches, back key and text editing. handle() returns true
 * when it consumed the event. The left mouse button acts as a single finger: _touching pairs a
 * begin with one end or cancel, and the last position is kept for a cancel that brings none of its
 * own. Keys go to the active edit box first, and to the back key's listeners only if no editing is
 * going on.
 */
#include "engine/sdl/SdlInput.h"

#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/ui/EditBox.h"

namespace engine::sdl {

namespace {

constexpr int kTouchId = 0;

bool isBackKey(SDL_Keycode key) {
    return key == SDLK_ESCAPE || key == SDLK_AC_BACK;
}

// Without a director the key is dropped, though handle() still reports it consumed.
void dispatchBack(bool pressed) {
    if (Director* director = Director::peekInstance())
        director->getEventDispatcher()->dispatchKey(KeyCode::Back, pressed);
}

}  // namespace

// The flag is cleared even without a view, so the next press can begin a new touch.
void InputMapper::cancelTouch(GLView* view) {
    if (!_touching) return;
    _touching = false;
    if (view) view->handleTouchCancel(kTouchId, _lastX, _lastY);
}

bool InputMapper::handle(const SDL_Event& event, GLView* view) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            // A second press during a touch is ignored, which keeps begin and end paired.
            if (event.button.button != SDL_BUTTON_LEFT || _touching || !view) return false;
            _touching = true;
            _lastX = static_cast<float>(event.button.x);
            _lastY = static_cast<float>(event.button.y);
            view->handleTouchBegin(kTouchId, _lastX, _lastY);
            return true;
        case SDL_MOUSEMOTION:
            // Motion without a held button is no touch and is left to the caller.
            if (!_touching || !view) return false;
            _lastX = static_cast<float>(event.motion.x);
            _lastY = static_cast<float>(event.motion.y);
            view->handleTouchMove(kTouchId, _lastX, _lastY);
            return true;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT || !_touching || !view) return false;
            _touching = false;
            _lastX = static_cast<float>(event.button.x);
            _lastY = static_cast<float>(event.button.y);
            view->handleTouchEnd(kTouchId, _lastX, _lastY);
            return true;
        case SDL_WINDOWEVENT:
            // The button may be released over another window, and then no button-up arrives here;
            // the touch is cancelled now so that it does not stay open.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) cancelTouch(view);
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && view)
                view->setFrameSize(static_cast<float>(event.window.data1),
                                   static_cast<float>(event.window.data2));
            return false;
        case SDL_KEYDOWN: {
            SDL_Keycode key = event.key.keysym.sym;
            ui::EditBox* editing = ui::EditBox::getActive();
            if (editing && editing->isEditing()) {
                // Held backspace keeps deleting, since repeats are let through here; for return
                // and the back key they are swallowed.
                if (key == SDLK_BACKSPACE) {
                    editing->deleteBackward();
                    return true;
                }
                if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                    if (!event.key.repeat) editing->finishEditing(true);
                    return true;
                }
                if (isBackKey(key)) {
                    // Like a phone's back key with the keyboard up: the keyboard goes, the screen stays.
                    if (!event.key.repeat) {
                        editing->finishEditing(false);
                        // The release of this same key press is still to come. The flag makes
                        // SDL_KEYUP swallow it, so that listeners do not get a release without its
                        // press.
                        _escapeEndedEditing = true;
                    }
                    return true;
                }
            }
            if (isBackKey(key)) {
                // Repeats count as consumed but are not sent on, so a held key is one press.
                if (!event.key.repeat) dispatchBack(true);
                return true;
            }
            return false;
        }
        case SDL_KEYUP:
            if (!isBackKey(event.key.keysym.sym)) return false;
            if (_escapeEndedEditing) {
                _escapeEndedEditing = false;
                return true;
            }
            dispatchBack(false);
            return true;
        case SDL_TEXTINPUT: {
            ui::EditBox* editing = ui::EditBox::getActive();
            // Typed text reaches only a box being edited; otherwise it stays unconsumed.
            if (!editing || !editing->isEditing()) return false;
            editing->insertText(event.text.text);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace engine::sdl
