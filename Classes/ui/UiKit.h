// Small building blocks that every screen uses, with one home each.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Sprite.h"
#include "engine/Types.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"

namespace uikit {

// A sprite showing an atlas frame. A frame that the sheets lack gives an empty sprite in its place,
// so a screen is always whole (and the missing picture is easy to spot).
engine::Sprite* frameSprite(const std::string& frameName);

// frameSprite, anchored at `anchor`, placed at `at` in `parent` and added to it.
engine::Sprite* placedFrame(engine::Node* parent, const std::string& frameName, const engine::Vec2& anchor,
                            const engine::Vec2& at);

// A sprite showing an image file (not an atlas frame), or an empty sprite when the file is missing.
engine::Sprite* imageSprite(const std::string& file);

// A layer over the whole 720 x 1280 canvas at (0, 0) with anchor (0, 0), filled with a solid colour
// at the given opacity (0 is invisible). touchEnabled: it swallows every touch that reaches it.
engine::ui::Layout* fullScreenLayer(const engine::Color3B& colour, uint8_t opacity, bool touchEnabled);

// The screens' scrolling list: vertical, bouncing, its scroll bar hiding itself, anchored at its
// bottom-left corner at `at`; clipped to its size unless `clipped` is false.
engine::ui::ListView* verticalList(const engine::Vec2& at, const engine::Size& size, bool clipped = true);

// The flag picture of a country: the image file "country/<code>.png" with the code lower-cased.
// Country codes come from outside (the host, the web API), so only a code of two or three ASCII
// letters makes a path; anything else gives "".
std::string flagPath(const std::string& countryCode);

// The flag of a country as a sprite, or null when the code makes no path or the file is missing
// (the screens then simply draw no flag).
engine::Sprite* flagSprite(const std::string& countryCode);

}  // namespace uikit
