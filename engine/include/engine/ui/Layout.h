// A rectangle widget: a container with an optional solid background (colour and its own
// opacity, combined with the node opacity when drawn) and optional clipping. When touch-enabled
// it claims and swallows touches inside its rectangle; it is not touch-enabled by default.
#pragma once

#include "engine/ui/Widget.h"

namespace engine::ui {

class Layout : public Widget {
  public:
    enum class BackGroundColorType { NONE, SOLID };

    static Layout* create();
    const char* getDescription() const override { return "Layout"; }

    void setBackGroundColorType(BackGroundColorType type) { _bgType = type; }
    BackGroundColorType getBackGroundColorType() const { return _bgType; }
    void setBackGroundColor(const Color3B& color) { _bgColor = color; }
    const Color3B& getBackGroundColor() const { return _bgColor; }
    void setBackGroundColorOpacity(uint8_t opacity) { _bgOpacity = opacity; }
    uint8_t getBackGroundColorOpacity() const { return _bgOpacity; }

    virtual void setClippingEnabled(bool enabled) { _clipping = enabled; }
    bool isClippingEnabled() const { return _clipping; }
    bool isClippingToBounds() const override { return _clipping; }

  protected:
    Layout() = default;

  private:
    BackGroundColorType _bgType = BackGroundColorType::NONE;
    Color3B _bgColor = Color3B::WHITE;
    uint8_t _bgOpacity = 255;
    bool _clipping = false;
};

}  // namespace engine::ui
