/*
 * Reads a script of timed input and plays it into a WindowInput as mouse, key and text events.
 * parseInputScript turns the lines into events sorted by time, and InputPlayer walks them as feed
 * is called with the game time. A press and its release go out in different calls: start sends the
 * press and notes in _held what is down, and a later feed sends the release. At most one event
 * starts in a call, so late ones queue up instead of being dropped.
 */
#include "desktop/InputScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "engine/Director.h"
#include "engine/Utf8.h"

namespace desktop {

namespace {

// Each press of a 'T key' line becomes an event of its own, so this bounds how far one line can
// grow.
constexpr int kMostKeyPresses = 100;
constexpr const char* kForms =
    "expected 'T x y', 'T back', 'T drag x1 y1 x2 y2 [S]', 'T text STRING' or 'T key return|backspace [N]'";

// nan and inf are refused: a time that is not a number would break the ordering the sort relies
// on. Negative numbers pass, and callers that mind test for them.
bool number(std::string_view word, double& out) {
    if (word.empty()) return false;
    std::string w(word);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(w.c_str(), &end);
    if (errno != 0 || end != w.c_str() + w.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

struct Word {
    size_t at, length;
};

// The words of line up to its first '#', with where each starts.
std::vector<Word> wordsOf(std::string_view line) {
    std::vector<Word> words;
    size_t i = 0, end = std::min(line.find('#'), line.size());
    while (i < end) {
        while (i < end && isBlank(line[i])) ++i;
        size_t from = i;
        while (i < end && !isBlank(line[i])) ++i;
        if (i > from) words.push_back({from, i - from});
    }
    return words;
}

}  // namespace

// New events are added to whatever events already holds, and the sort at the end covers both. On
// false, the events of the lines before the bad one stay in it, unsorted.
bool parseInputScript(const std::string& text, const std::string& name, std::vector<InputEvent>& events,
                      std::string& error) {
    std::istringstream lines(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(lines, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();  // a file written with CR LF
        std::string_view line = raw;
        std::vector<Word> at = wordsOf(line);
        if (at.empty()) continue;
        std::vector<std::string_view> w;
        for (const Word& word : at) w.push_back(line.substr(word.at, word.length));
        auto fail = [&](const std::string& what) {
            error = name + ":" + std::to_string(lineNo) + ": " + what;
            return false;
        };
        InputEvent e;
        if (!number(w[0], e.time) || e.time < 0)
            return fail("expected a time in seconds first, got '" + std::string(w[0]) + "'");
        std::string_view verb = w.size() > 1 ? w[1] : std::string_view();
        // A stray word, as in '1 back now', falls through to the tap branch, where 'back' is no
        // number, and fails with the list of forms.
        if (verb == "back" && w.size() == 2) {
            e.kind = InputEvent::Kind::Back;
        } else if (verb == "drag") {
            // The last slot is the drag's length, 0.3 s when left out. ok is false from the start
            // unless there are 6 or 7 words, so the loop never writes past v[4].
            double v[5] = {0, 0, 0, 0, 0.3};
            bool ok = w.size() == 6 || w.size() == 7;
            for (size_t i = 2; ok && i < w.size(); ++i) ok = number(w[i], v[i - 2]);
            if (!ok || v[4] < 0) return fail("expected 'T drag x1 y1 x2 y2 [S]' with S at least 0");
            e.kind = InputEvent::Kind::Drag;
            e.x = static_cast<float>(v[0]);
            e.y = static_cast<float>(v[1]);
            e.toX = static_cast<float>(v[2]);
            e.toY = static_cast<float>(v[3]);
            e.seconds = v[4];
        } else if (verb == "text") {
            // The rest of the raw line after one blank: a name may hold '#' or spaces.
            size_t from = at[1].at + at[1].length;
            // '2 text A #1' types 'A #1'. A second blank would be typed too, and a line that ends
            // at 'text' leaves nothing and fails below.
            if (from < line.size()) ++from;
            e.kind = InputEvent::Kind::Text;
            e.text = std::string(line.substr(std::min(from, line.size())));
            if (e.text.empty()) return fail("expected the text to type after 'text'");
            if (!engine::utf8::isValid(e.text)) return fail("the text to type is not valid UTF-8");
            if (std::any_of(e.text.begin(), e.text.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
                return fail("the text to type holds a control character");
        } else if (verb == "key") {
            double count = 1;
            if (w.size() < 3 || w.size() > 4 || (w.size() == 4 && !number(w[3], count)))
                return fail("expected 'T key return|backspace [N]'");
            if (w[2] == "return")
                e.key = InputEvent::Key::Return;
            else if (w[2] == "backspace")
                e.key = InputEvent::Key::Backspace;
            else
                return fail("unknown key '" + std::string(w[2]) + "': expected return or backspace");
            if (count != std::floor(count) || count < 1 || count > kMostKeyPresses)
                return fail("expected a count of key presses from 1 to " + std::to_string(kMostKeyPresses));
            e.kind = InputEvent::Kind::Key;
            // '3 key backspace 4' adds three copies here and the fourth at the push shared by all
            // kinds.
            for (int i = 1; i < static_cast<int>(count); ++i) events.push_back(e);
        } else if (w.size() == 3) {
            double x = 0, y = 0;
            if (!number(w[1], x) || !number(w[2], y)) return fail(kForms);
            e.kind = InputEvent::Kind::Tap;
            e.x = static_cast<float>(x);
            e.y = static_cast<float>(y);
        } else {
            return fail(kForms);
        }
        events.push_back(e);
    }
    // Stable, so events with the same time keep the order of the script.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.time < b.time; });
    return true;
}

bool loadInputScript(const std::string& path, std::vector<InputEvent>& events, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "--input: cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parseInputScript(text.str(), path, events, error);
}

// feed looks only at the next event, so events must come sorted by time, as parseInputScript
// leaves them.
InputPlayer::InputPlayer(std::vector<InputEvent> events, WindowInput* input)
    : _events(std::move(events)), _input(input ? *input : _ownInput) {}

void InputPlayer::start(const InputEvent& e, double gameTime, engine::GLView* view) {
    switch (e.kind) {
        case InputEvent::Kind::Tap:
            _input.mouse(SDL_MOUSEBUTTONDOWN, e.x, e.y, view);
            _held = Held::Button;
            break;
        case InputEvent::Kind::Drag:
            _input.mouse(SDL_MOUSEBUTTONDOWN, e.x, e.y, view);
            _held = Held::Drag;
            // Counted from the actual start, not from e.time, so a drag that begins late still
            // takes its full length.
            _dragStarted = gameTime;
            break;
        case InputEvent::Kind::Back:
        case InputEvent::Kind::Key:
            _heldKey = e.kind == InputEvent::Kind::Back   ? SDLK_ESCAPE
                       : e.key == InputEvent::Key::Return ? SDLK_RETURN
                                                          : SDLK_BACKSPACE;
            _input.key(SDL_KEYDOWN, _heldKey, view);
            _held = Held::Key;
            break;
        case InputEvent::Kind::Text:
            _input.text(e.text, view);
            break;
    }
    _current = e;
}

void InputPlayer::feed(double gameTime, engine::GLView* view) {
    // Without a director and a view no event is used up; it waits for a later call.
    if (!engine::Director::peekInstance() || !view) return;
    switch (_held) {
        case Held::None:
            break;
        case Held::Button:
            _input.mouse(SDL_MOUSEBUTTONUP, _current.x, _current.y, view);
            _held = Held::None;
            break;
        case Held::Key:
            _input.key(SDL_KEYUP, _heldKey, view);
            _held = Held::None;
            break;
        case Held::Drag: {
            // A drag of 0.3 s started at 2.0 is half way at 2.15, so 100 to 200 gives 150. With s
            // at 0, the whole move and the release go out in the call after the press.
            double s = _current.seconds;
            // The small margin lets a move of whole frames end in its last frame despite rounding.
            double f = s > 0 ? std::min(1.0, (gameTime - _dragStarted + 1e-9) / s) : 1.0;
            auto along = [f](float from, float to) { return static_cast<float>(from + (to - from) * f); };
            _input.mouse(SDL_MOUSEMOTION, along(_current.x, _current.toX), along(_current.y, _current.toY),
                         view);
            if (f < 1.0) return;  // still moving: nothing else starts meanwhile
            _input.mouse(SDL_MOUSEBUTTONUP, _current.toX, _current.toY, view);
            _held = Held::None;
            break;
        }
    }
    // Also reached in the call that released the previous event: three taps due at 1.0 are pressed
    // in three calls in a row, and the last release falls in the fourth. The margin keeps rounding
    // in the game time from delaying an event by a call.
    if (_next < _events.size() && _events[_next].time <= gameTime + 1e-9)
        start(_events[_next++], gameTime, view);
}

}  // namespace desktop
