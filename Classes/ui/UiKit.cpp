/*
 * Small wrappers around the engine's create calls that hand the screens sprites, lists and layers
 * already set up. frameSprite and imageSprite fall back to an empty sprite, which is why
 * placedFrame can use its result without a null check; flagSprite gives null instead, so its
 * caller has to test for it. Nothing is kept between calls. Except in placedFrame, which adds its
 * sprite to the parent, attaching the result is left to the caller.
 */
#include "ui/UiKit.h"

#include "engine/FileUtils.h"

using namespace engine;

namespace uikit {

Sprite* frameSprite(const std::string& frameName) {
    Sprite* s = Sprite::createWithSpriteFrameName(frameName);
    return s ? s : Sprite::create();
}

Sprite* placedFrame(Node* parent, const std::string& frameName, const Vec2& anchor, const Vec2& at) {
    Sprite* s = frameSprite(frameName);
    s->setAnchorPoint(anchor);
    s->setPosition(at);
    parent->addChild(s);
    return s;
}

Sprite* imageSprite(const std::string& file) {
    Sprite* s = Sprite::create(file);
    return s ? s : Sprite::create();
}

ui::ListView* verticalList(const Vec2& at, const Size& size, bool clipped) {
    ui::ListView* list = ui::ListView::create();
    list->setDirection(ui::ScrollView::Direction::VERTICAL);
    list->setClippingEnabled(clipped);
    list->setAnchorPoint(Vec2::ZERO);
    list->setPosition(at);
    list->setContentSize(size);
    list->setScrollBarEnabled(true);
    list->setScrollBarAutoHideEnabled(true);
    list->setBounceEnabled(true);
    return list;
}

ui::Layout* fullScreenLayer(const Color3B& colour, uint8_t opacity, bool touchEnabled) {
    ui::Layout* layer = ui::Layout::create();
    layer->setContentSize(Size(720, 1280));
    layer->setAnchorPoint(Vec2::ZERO);
    layer->setPosition(0, 0);
    layer->setTouchEnabled(touchEnabled);
    layer->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
    layer->setBackGroundColor(colour);
    layer->setBackGroundColorOpacity(opacity);
    return layer;
}

std::string flagPath(const std::string& code) {
    // With the length limit and the letter test below, "US" gives "country/us.png", while "U1",
    // "usa1" and "" give "". No dot or slash can get into the path.
    if (code.size() < 2 || code.size() > 3) return "";
    std::string lower;
    for (char c : code) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c < 'a' || c > 'z') return "";
        lower += c;
    }
    return "country/" + lower + ".png";
}

Sprite* flagSprite(const std::string& code) {
    std::string path = flagPath(code);
    // The empty path is tested first, so a refused code never reaches the file lookup.
    if (path.empty() || !FileUtils::getInstance()->isFileExist(path)) return nullptr;
    return Sprite::create(path);
}

}  // namespace uikit
