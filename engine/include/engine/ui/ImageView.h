// A picture as a widget (an atlas frame or an image file). Its content size is the picture's.
#pragma once

#include "engine/ui/Widget.h"

namespace engine::ui {

class ImageView : public Widget {
  public:
    static ImageView* create();
    static ImageView* create(const std::string& name, TextureResType type = TextureResType::LOCAL);
    const char* getDescription() const override { return "ImageView"; }

    void loadTexture(const std::string& name, TextureResType type = TextureResType::LOCAL);
    const WidgetImage& getImage() const { return _image; }
    void setContentSize(const Size& size) override;

  protected:
    ImageView();

  private:
    WidgetImage _image;
};

}  // namespace engine::ui
