// Sprites: a picture (a sprite frame, an image file, or a rectangle of a texture) drawn at the
// node's content size. Setting a frame sets the content size to the frame's original size;
// setting a content size afterwards stretches the picture and leaves the children's coordinates
// alone (it is not a scale).
#pragma once

#include <functional>
#include <string>

#include "engine/Node.h"

namespace engine {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
  public:
    // An empty sprite: no picture, size 0 until it gets one.
    static Sprite* create();
    // From an image file (not an atlas frame); null when the file is missing.
    static Sprite* create(const std::string& file);
    // Null when the frame is missing.
    static Sprite* createWithSpriteFrameName(const std::string& name);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // A rectangle of a texture, in texture pixels (origin top left).
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    ~Sprite() override;
    const char* getDescription() const override { return "Sprite"; }

    bool init() override;
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithSpriteFrameName(const std::string& name);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);

    void setSpriteFrame(SpriteFrame* frame);
    // A missing name is logged and leaves the sprite as it was.
    void setSpriteFrame(const std::string& name);
    SpriteFrame* getSpriteFrame() const { return _frame; }
    // The name of the frame shown ("" for a file or a bare texture rectangle).
    std::string getSpriteFrameName() const;

    // Shows a whole image file at its own size; a missing file is logged and changes nothing.
    void setTexture(const std::string& file);
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }
    // Shows this rectangle of the current texture; the content size becomes its size.
    void setTextureRect(const Rect& rect, bool rotated = false);
    const Rect& getTextureRect() const { return _textureRect; }
    bool isTextureRectRotated() const { return _rotated; }
    // The image file the sprite was made from or last set to ("" otherwise).
    const std::string& getFileName() const { return _fileName; }

  protected:
    Sprite();

  private:
    static Sprite* make(const std::function<bool(Sprite*)>& init);
    void takeTexture(Texture2D* texture);
    SpriteFrame* _frame = nullptr;
    Texture2D* _texture = nullptr;
    Rect _textureRect;
    bool _rotated = false;
    std::string _fileName;
};

// A bar that shows part of a sprite (a level gauge). Only the bar type is needed.
class ProgressTimer : public Node {
  public:
    enum class Type { Radial, Bar };
    static ProgressTimer* create(Sprite* sprite);
    ~ProgressTimer() override;
    const char* getDescription() const override { return "ProgressTimer"; }

    void setType(Type type) { _type = type; }
    Type getType() const { return _type; }
    // Where the bar starts, normalised: (0, 0) with change rate (1, 0) fills from the left.
    void setMidpoint(const Vec2& midpoint) { _midpoint = midpoint; }
    const Vec2& getMidpoint() const { return _midpoint; }
    void setBarChangeRate(const Vec2& rate) { _barChangeRate = rate; }
    const Vec2& getBarChangeRate() const { return _barChangeRate; }
    // 0..100
    void setPercentage(float percentage);
    float getPercentage() const { return _percentage; }
    Sprite* getSprite() const { return _sprite; }

  private:
    ProgressTimer() = default;
    Sprite* _sprite = nullptr;
    Type _type = Type::Radial;
    Vec2 _midpoint{0.5f, 0.5f};
    Vec2 _barChangeRate{1, 1};
    float _percentage = 0;
};

}  // namespace engine
