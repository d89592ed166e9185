/*
 * Draws its state from a texture, a rectangle within it and, optionally, a sprite frame. The
 * factories run one of the init functions through make, and these end in setSpriteFrame,
 * setTexture or setTextureRect, which also keep the content size in step with the picture. The
 * sprite holds its own reference to both texture and frame. ProgressTimer pairs a retained sprite
 * with a percentage.
 */
#include "engine/Sprite.h"

#include <algorithm>

#include "engine/Platform.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

namespace engine {

// The init function runs before make returns, so the factories' lambdas may capture their
// arguments by reference.
Sprite* Sprite::make(const std::function<bool(Sprite*)>& init) {
    auto* s = new Sprite();
    return autoreleasedOrNull(s, init(s));
}

Sprite::Sprite() {
    _anchorPoint = Vec2(0.5f, 0.5f);
}

Sprite::~Sprite() {
    if (_frame) _frame->release();
    if (_texture) _texture->release();
}

Sprite* Sprite::create() {
    return make([](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& file) {
    return make([&](Sprite* s) { return s->initWithFile(file); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    return make([&](Sprite* s) { return s->initWithSpriteFrameName(name); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return make([&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return make([&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}

bool Sprite::init() {
    return Node::init();
}

bool Sprite::initWithFile(const std::string& file) {
    if (!init()) return false;
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    if (!texture) return false;
    setTexture(texture);
    // Set after setTexture, which clears the file name.
    _fileName = file;
    return true;
}

bool Sprite::initWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        log("sprite frame missing: %s", name.c_str());
        return false;
    }
    return initWithSpriteFrame(frame);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame || !init()) return false;
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!texture || !init()) return false;
    // Bypasses setTexture, which would select the whole texture instead of the given rectangle.
    takeTexture(texture);
    setTextureRect(rect, rotated);
    return true;
}

void Sprite::takeTexture(Texture2D* texture) {
    // Retain comes before release: if the texture is the one already held and this is its last
    // reference, the other order would destroy it. Null leaves the sprite without a texture.
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    frame->retain();
    if (_frame) _frame->release();
    _frame = frame;
    takeTexture(frame->getTexture());
    _textureRect = frame->getRect();
    _rotated = frame->isRotated();
    _fileName.clear();
    // Uses the untrimmed size, so a 64x64 picture trimmed to a 40x30 rectangle still measures
    // 64x64 in layout.
    setContentSize(frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        log("sprite frame missing: %s", name.c_str());
        return;
    }
    setSpriteFrame(frame);
}

std::string Sprite::getSpriteFrameName() const {
    return _frame ? _frame->getName() : std::string();
}

void Sprite::setTexture(const std::string& file) {
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    // A failed load leaves the current picture in place.
    if (!texture) return;
    setTexture(texture);
    _fileName = file;
}

void Sprite::setTexture(Texture2D* texture) {
    if (!texture) return;
    takeTexture(texture);
    // The old frame no longer describes the picture. It is released after takeTexture, so a
    // texture obtained from that frame is already retained.
    if (_frame) {
        _frame->release();
        _frame = nullptr;
    }
    _fileName.clear();
    setTextureRect(Rect(Vec2::ZERO, texture->getContentSizeInPixels()));
}

void Sprite::setTextureRect(const Rect& rect, bool rotated) {
    _textureRect = rect;
    _rotated = rotated;
    // A rotated picture lies on its side in the texture, so its sides swap: a 20x50 rectangle
    // shows as 50x20.
    setContentSize(rotated ? Size(rect.size.height, rect.size.width) : rect.size);
}

// --- ProgressTimer ---

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* p = new ProgressTimer();
    p->_sprite = sprite;
    if (sprite) {
        sprite->retain();
        // The size is copied once here; a later resize of the sprite does not reach the timer.
        p->setContentSize(sprite->getContentSize());
    }
    p->_anchorPoint = Vec2(0.5f, 0.5f);
    p->autorelease();
    return p;
}

ProgressTimer::~ProgressTimer() {
    if (_sprite) _sprite->release();
}

void ProgressTimer::setPercentage(float percentage) {
    // Out-of-range values are pulled to the nearest end: 130 becomes 100 and -5 becomes 0.
    _percentage = std::clamp(percentage, 0.0f, 100.0f);
}

}  // namespace engine
