// The node tree as data, for end-to-end tests and the desktop host's --dump-tree.
#pragma once

#include <string>

namespace engine {

class Node;

// The frame or image file a node shows, or its text ("" when it shows nothing).
std::string shownName(const Node* node);
// The tree under root as JSON: class, shown frame or text, tag, name, visible, position,
// anchor, size, rotation, scale, opacity, z, running actions and timers, children in draw order.
std::string dumpTreeJson(Node* root);

}  // namespace engine
