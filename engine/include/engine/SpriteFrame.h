// Sprite frames: named rectangles of a texture, loaded from atlas descriptions (the property
// lists that texture packers write) or registered directly.
//
// A frame's rectangle is in texture pixels, origin top left, y down, as the atlas gives it. For a
// rotated frame the rectangle is the area as it lies in the texture (width and height swapped);
// the original size is the untrimmed picture size, which becomes a sprite's content size.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Texture2D;

class SpriteFrame : public Ref {
  public:
    static SpriteFrame* create(Texture2D* texture, const Rect& rect, bool rotated = false,
                               const Vec2& offset = Vec2::ZERO, const Size& originalSize = Size::ZERO);
    ~SpriteFrame() override;

    Texture2D* getTexture() const { return _texture; }
    const Rect& getRect() const { return _rect; }
    bool isRotated() const { return _rotated; }
    const Vec2& getOffset() const { return _offset; }
    const Size& getOriginalSize() const { return _originalSize; }
    // The name it is registered under in the cache ("" when not registered).
    const std::string& getName() const { return _name; }

  private:
    friend class SpriteFrameCache;
    SpriteFrame() = default;
    Texture2D* _texture = nullptr;
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;
    Size _originalSize;
    std::string _name;
};

class SpriteFrameCache {
  public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    // Adds the frames of an atlas description. A name already in the cache keeps its first
    // frame (logged). Returns false when the file is missing or malformed.
    bool addSpriteFramesWithFile(const std::string& plistPath);
    // Registers a frame under a name, replacing any frame of that name.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Null when no frame has this name (unless permissive mode makes one up).
    SpriteFrame* getSpriteFrameByName(const std::string& name);
    bool hasFrame(const std::string& name) const { return _frames.count(name) != 0; }
    size_t size() const { return _frames.size(); }
    void removeSpriteFrames();

    // Permissive mode, for whole-screen builds without art: an unknown name gets a blank frame
    // of this size (logged once per name). nullopt turns it off (the default).
    void setPermissiveSize(std::optional<Size> size) { _permissive = size; }

  private:
    std::map<std::string, SpriteFrame*> _frames;
    std::optional<Size> _permissive;
};

}  // namespace engine
