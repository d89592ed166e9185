/*
 * Builds autoreleased picture buttons: createFrameButton goes through createButton, then hands the
 * position to setPositionM, which turns an edge position into a centre one.
 */
#include "ui/CustomButton.h"

CustomButton::~CustomButton() = default;

CustomButton* CustomButton::createButton(const std::string& normal, const std::string& pressed,
                                         const std::string& disabled, TextureResType textureKind) {
    auto* button = new CustomButton();
    return engine::autoreleasedOrNull(button, button->init(normal, pressed, disabled, textureKind));
}

CustomButton* CustomButton::createFrameButton(const std::string& frame, const engine::Vec2& anchor,
                                              const engine::Vec2& p, int tag,
                                              const engine::ui::Widget::TouchCallback& handler,
                                              engine::Node* parent, int z) {
    CustomButton* b = createButton(frame, frame, "", TextureResType::PLIST);
    if (!b) return nullptr;
    // Must come before setPositionM, which reads the anchor and then replaces it.
    b->setAnchorPoint(anchor);
    b->setPositionM(p);
    b->setPressedActionEnabled(true);
    b->setTag(tag);
    b->addTouchEventListener(handler);
    if (parent) parent->addChild(b, z);
    return b;
}

void CustomButton::setPositionM(const engine::Vec2& p) {
    const engine::Size& size = getContentSize();
    const engine::Vec2& anchor = getAnchorPoint();
    // A 200 by 80 button with anchor (0, 0) and p (108, 32) gets its centre at (208, 72).
    float x = anchor.x == 0.5f ? p.x : p.x + size.width * 0.5f;
    float y = anchor.y == 0.5f ? p.y : p.y + size.height * 0.5f;
    setPosition(x, y);
    // The caller's anchor is lost here, so placing by the edge again needs that anchor set again
    // first.
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
}
