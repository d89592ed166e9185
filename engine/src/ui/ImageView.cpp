/*
 * Shows a single image as a widget that takes the image's size until a size is set explicitly.
 */
#include "engine/ui/ImageView.h"

namespace engine::ui {

ImageView::ImageView() {
    _anchorPoint = Vec2(0.5f, 0.5f);
}

ImageView* ImageView::create() {
    return create("", TextureResType::LOCAL);
}

ImageView* ImageView::create(const std::string& name, TextureResType type) {
    auto* v = new ImageView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->loadTexture(name, type);
    v->autorelease();
    return v;
}

void ImageView::loadTexture(const std::string& name, TextureResType type) {
    _image.load(name, type);
    // The base version is called because the override below would clear _ignoreSize, and later
    // images would no longer resize the view.
    if (_ignoreSize) Widget::setContentSize(_image.size);
}

void ImageView::setContentSize(const Size& size) {
    _ignoreSize = false;
    Widget::setContentSize(size);
}

}  // namespace engine::ui
