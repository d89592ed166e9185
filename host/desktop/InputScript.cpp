#include "desktop/InputScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/Director.h"
#include "engine/Event.h"

namespace desktop {

namespace {

bool number(const std::string& word, double& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(word.c_str(), &end);
    if (errno != 0 || end != word.c_str() + word.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

bool parseInputScript(const std::string& text, const std::string& name, std::vector<InputEvent>& events,
                      std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        auto fail = [&](const std::string& what) {
            error = name + ":" + std::to_string(lineNo) + ": " + what;
            return false;
        };
        InputEvent e;
        if (!number(w[0], e.time) || e.time < 0)
            return fail("expected a time in seconds first, got '" + w[0] + "'");
        if (w.size() == 2 && w[1] == "back") {
            e.kind = InputEvent::Kind::Back;
        } else if (w.size() == 3) {
            double x = 0, y = 0;
            if (!number(w[1], x) || !number(w[2], y)) return fail("expected 'T x y' or 'T back'");
            e.kind = InputEvent::Kind::Tap;
            e.x = static_cast<float>(x);
            e.y = static_cast<float>(y);
        } else {
            return fail("expected 'T x y' or 'T back'");
        }
        events.push_back(e);
    }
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

InputPlayer::InputPlayer(std::vector<InputEvent> events) : _events(std::move(events)) {}

void InputPlayer::feed(double gameTime, engine::GLView* view) {
    engine::Director* director = engine::Director::peekInstance();
    if (!director || !view) return;
    if (_tapHeld) {
        engine::Vec2 at = view->designToScreen({_tapX, _tapY});
        view->handleTouchEnd(0, at.x, at.y);
        _tapHeld = false;
    }
    if (_backHeld) {
        director->getEventDispatcher()->dispatchKey(engine::KeyCode::Back, false);
        _backHeld = false;
    }
    // One event per frame, so that every press gets its own release.
    if (_next < _events.size() && _events[_next].time <= gameTime + 1e-9) {
        const InputEvent& e = _events[_next++];
        if (e.kind == InputEvent::Kind::Back) {
            director->getEventDispatcher()->dispatchKey(engine::KeyCode::Back, true);
            _backHeld = true;
        } else {
            engine::Vec2 at = view->designToScreen({e.x, e.y});
            view->handleTouchBegin(0, at.x, at.y);
            _tapHeld = true;
            _tapX = e.x;
            _tapY = e.y;
        }
    }
}

}  // namespace desktop
