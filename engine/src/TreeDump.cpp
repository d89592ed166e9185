/*
 * Writes a node tree as one line of JSON, for reading the state of a screen as text.
 * dumpTreeJson() starts the recursion, dump() writes one object per node with its children nested
 * in drawing order, and shownName() finds the text or picture name that tells a reader what the
 * node shows. Strings pass through jsonString(), so quotes and control characters in them cannot
 * break the output.
 */
#include "engine/TreeDump.h"

#include <cstdio>
#include <sstream>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"

namespace engine {

// The first matching cast decides. A sprite prefers its frame name and falls back to its file
// name; a menu item answers with the name of its normal image, by recursion. A null node fails the
// casts and gives an empty string.
std::string shownName(const Node* node) {
    if (auto* s = dynamic_cast<const Sprite*>(node)) {
        std::string frame = s->getSpriteFrameName();
        return frame.empty() ? s->getFileName() : frame;
    }
    if (auto* b = dynamic_cast<const ui::Button*>(node)) return b->getNormalImage().name;
    if (auto* i = dynamic_cast<const ui::ImageView*>(node)) return i->getImage().name;
    if (auto* l = dynamic_cast<const Label*>(node)) return l->getString();
    if (auto* t = dynamic_cast<const ui::Text*>(node)) return t->getString();
    if (auto* m = dynamic_cast<const MenuItemSprite*>(node)) return shownName(m->getNormalImage());
    return {};
}

namespace {
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

void dump(Node* n, std::ostringstream& o) {
    o << "{\"class\":" << jsonString(n->getDescription());
    std::string shown = shownName(n);
    // The same shown string is filed under "text" for labels and under "frame" for pictures; an
    // empty one is left out.
    bool isText = dynamic_cast<Label*>(n) || dynamic_cast<ui::Text*>(n);
    if (!shown.empty()) o << (isText ? ",\"text\":" : ",\"frame\":") << jsonString(shown);
    o << ",\"tag\":" << n->getTag();
    if (!n->getName().empty()) o << ",\"name\":" << jsonString(n->getName());
    // Opacity is cast to int because a byte type would be streamed as a character.
    o << ",\"visible\":" << (n->isVisible() ? "true" : "false") << ",\"position\":[" << n->getPositionX()
      << "," << n->getPositionY() << "],\"anchor\":[" << n->getAnchorPoint().x << "," << n->getAnchorPoint().y
      << "],\"size\":[" << n->getContentSize().width << "," << n->getContentSize().height
      << "],\"rotation\":" << n->getRotation() << ",\"scale\":[" << n->getScaleX() << "," << n->getScaleY()
      << "],\"opacity\":" << static_cast<int>(n->getOpacity()) << ",\"z\":" << n->getLocalZOrder()
      << ",\"actions\":" << n->getNumberOfRunningActions()
      << ",\"timers\":" << n->getNumberOfScheduledTimers() << ",\"children\":[";
    bool first = true;
    for (Node* c : n->getChildrenInDrawOrder()) {
        if (!first) o << ",";
        first = false;
        dump(c, o);
    }
    o << "]}";
}
}  // namespace

// A null root still gives valid JSON, the literal null.
std::string dumpTreeJson(Node* root) {
    std::ostringstream o;
    if (root)
        dump(root, o);
    else
        o << "null";
    return o.str();
}

}  // namespace engine
