#include "ui/UiKit.h"

using namespace engine;

namespace uikit {

Sprite* frameSprite(const std::string& frameName) {
    Sprite* s = Sprite::createWithSpriteFrameName(frameName);
    return s ? s : Sprite::create();
}

Sprite* imageSprite(const std::string& file) {
    Sprite* s = Sprite::create(file);
    return s ? s : Sprite::create();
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

}  // namespace uikit
