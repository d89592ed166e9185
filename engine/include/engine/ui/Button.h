// The image button: normal, pressed and disabled pictures. Its content size is the normal
// picture's size, until a size is set with setContentSize: from then on the button keeps that
// size and its pictures are stretched to it (it is not a scale, so the node's scale stays 1).
// A missing picture name gives no picture (logged); the button still builds.
#pragma once

#include "engine/ui/Widget.h"

namespace engine::ui {

class Button : public Widget {
  public:
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "", TextureResType type = TextureResType::LOCAL);
    const char* getDescription() const override { return "Button"; }

    virtual bool init(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureResType type);
    using Widget::init;

    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureResType type = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);
    const WidgetImage& getNormalImage() const { return _normal; }
    const WidgetImage& getPressedImage() const { return _pressed; }
    const WidgetImage& getDisabledImage() const { return _disabled; }

    // The picture to draw now (pressed while held, disabled when disabled, else normal).
    const WidgetImage& currentImage() const;

    // Pressed zoom: drawn slightly larger about its centre while held (the node's scale is not
    // touched).
    void setPressedActionEnabled(bool enabled) { _zoomOnPress = enabled; }
    bool isPressedActionEnabled() const { return _zoomOnPress; }
    float getZoomScale() const { return _zoomScale; }
    // The scale the renderer applies on top of the node's own.
    float currentZoom() const { return (_zoomOnPress && isHighlighted()) ? 1.0f + _zoomScale : 1.0f; }

    void setContentSize(const Size& size) override;

  protected:
    Button();

  private:
    void adaptSize();
    WidgetImage _normal, _pressed, _disabled;
    bool _zoomOnPress = false;
    float _zoomScale = 0.1f;
};

}  // namespace engine::ui
