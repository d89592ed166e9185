// Support of the shop tests: the lobby as the title tap builds it (the lobby tests' fixture), the
// shop's pictures at their real sizes where a place or a tap depends on them, and readers that
// turn a tile back into what the player sees at each of its places.
#pragma once

#include <string>
#include <vector>

#include "../lobby/LobbyTest.h"
#include "economy/ShopItem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "text/LanguageCode.h"

namespace shoptest {

using engine::Node;
using engine::Sprite;
using engine::Vec2;

// The glyphs a row of digit cells shows, left to right: "Shop_Number_4.png" reads "4", the
// separator ",", the point ".".
inline std::string digits(engine::Sprite* const* cells, int count) {
    std::string out;
    for (int i = count - 1; i >= 0; --i) {
        if (!cells[i]->isVisible()) continue;
        std::string frame = cells[i]->getSpriteFrameName();
        std::string part = frame.substr(frame.rfind('_') + 1);
        part = part.substr(0, part.size() - 4);  // ".png"
        out += part == "comma" ? "," : part == "dot" ? "." : part;
    }
    return out;
}
inline std::string digits(const NumberSprite* n) {
    return digits(n->cells, NumberSprite::kCells);
}
inline std::string digits(const NumberSprite2* n) {
    return digits(n->cells, NumberSprite2::kCells);
}
inline std::string iconOf(const NumberSprite* n) {
    return n->icon->isVisible() ? n->icon->getSpriteFrameName() : "";
}
inline std::string iconOf(const NumberSprite2* n) {
    return n->icon->isVisible() ? n->icon->getSpriteFrameName() : "";
}

// The direct children of parent of type T standing at this place (position, then anchor).
template <class T>
std::vector<T*> childrenAt(Node* parent, Vec2 at, Vec2 anchor) {
    std::vector<T*> out;
    for (Node* c : parent->getChildren())
        if (auto* t = dynamic_cast<T*>(c); t && c->getPosition() == at && c->getAnchorPoint() == anchor)
            out.push_back(t);
    return out;
}
// The one child of type T at a place, or null when there is none (a second one is a failure).
template <class T>
T* childAt(Node* parent, Vec2 at, Vec2 anchor) {
    std::vector<T*> found = childrenAt<T>(parent, at, anchor);
    EXPECT_LE(found.size(), 1u) << "more than one " << typeid(T).name() << " at (" << at.x << ", " << at.y
                                << ")";
    return found.empty() ? nullptr : found.front();
}
// What a place shows: a plain sprite's frame, or a number as "<style>:<digits>" ("19:20"; the
// icon is read apart), or "" when nothing stands there.
inline std::string shownAt(Node* parent, Vec2 at, Vec2 anchor) {
    std::string out;
    for (Node* c : parent->getChildren()) {
        if (c->getPosition() != at || c->getAnchorPoint() != anchor) continue;
        if (auto* n = dynamic_cast<NumberSprite*>(c))
            out += (out.empty() ? "" : "+") + std::to_string(n->style) + ":" + digits(n);
        else if (dynamic_cast<NumberSprite2*>(c))
            out += (out.empty() ? "" : "+") + std::string("price:") + digits(static_cast<NumberSprite2*>(c));
        else if (auto* s = dynamic_cast<Sprite*>(c))
            out += (out.empty() ? "" : "+") + s->getSpriteFrameName();
    }
    return out;
}

class ShopTest : public lobbytest::LobbyTest {
  public:
    void SetUp() override {
        // Sizes from the art list, where a place or a tap depends on them; registered before the
        // lobby is built, since the hub is built with it.
        for (const char* f :
             {"Shop_btn_special.png", "Shop_btn_knife.png", "Shop_btn_energy.png", "Shop_btn_coin.png",
              "Shop_btn_gem.png", "Shop_btn_freecoin.png", "Shop_btn_lucky.png"})
            registerFrame(f, 226, 196);
        for (const char* f : {"Shop_slot.png", "Shop_slot_mask.png"}) registerFrame(f, 336, 264);
        for (const char* f : {"special_bg.png", "special_mask.png"}) registerFrame(f, 682, 280);
        LobbyTest::SetUp();
        GS->saveBlock.language = LangEnglish;
    }
    void tapShopTab() { env.tap(180 + 90, 63); }
    void tapCoinCounter() { env.tap(205 + 114, 1247); }
    // A touch that begins on a node's middle and ends on a point far from it.
    void touchAndSlideOff(Node* n, Vec2 end) {
        const engine::Size& s = n->getContentSize();
        Vec2 at = n->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
        env.touchBegin(at.x, at.y);
        env.touchEnd(end.x, end.y);
    }
};

}  // namespace shoptest
