// The game's one button: the engine's image button plus a placement rule.
#pragma once

#include <string>

#include "engine/ui/Button.h"

class CustomButton : public engine::ui::Button {
  public:
    // A button from three picture names (an empty name is no picture); null when the images are
    // refused. Already autoreleased.
    static CustomButton* createButton(const std::string& normal, const std::string& pressed,
                                      const std::string& disabled, TextureResType textureKind);
    ~CustomButton() override;
    const char* getDescription() const override { return "CustomButton"; }

    // The usual button of a screen in one call: one sprite frame for the normal and the pressed
    // look, the pressed zoom on, the anchor set and then placed at p with setPositionM, the tag,
    // the handler bound, and added to parent at z-order z. A frame the sheets lack gives a button
    // of no size, which nothing can touch.
    static CustomButton* createFrameButton(const std::string& frame, const engine::Vec2& anchor,
                                           const engine::Vec2& p, int tag,
                                           const engine::ui::Widget::TouchCallback& handler,
                                           engine::Node* parent, int z = 0);

    // An anchor of exactly 0.5 on an axis takes p as the centre there; any other anchor takes p
    // as the near edge and adds half the size. The anchor ends at (0.5, 0.5).
    void setPositionM(const engine::Vec2& p);

  private:
    CustomButton() = default;
};
