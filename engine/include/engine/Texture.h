// Textures as the engine core sees them: a file and its pixel size. Pixels are loaded by the
// renderer backend, which may keep its own handle here.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Texture2D : public Ref {
  public:
    // A texture with no file: tests and made-up frames.
    static Texture2D* createEmpty(const std::string& name, const Size& pixelSize);
    const std::string& getPath() const { return _path; }
    const Size& getContentSizeInPixels() const { return _pixelSize; }

    // Backend data (a drawable texture); the backend owns and frees it.
    struct BackendData {
        virtual ~BackendData();
    };
    BackendData* getBackendData() const { return _backend.get(); }
    void setBackendData(std::unique_ptr<BackendData> data) { _backend = std::move(data); }

  private:
    friend class TextureCache;
    Texture2D() = default;
    std::string _path;
    Size _pixelSize;
    std::unique_ptr<BackendData> _backend;
};

class TextureCache {
  public:
    static TextureCache* getInstance();
    static void destroyInstance();

    // Loads an image file (a path under the resource root, or absolute). Null when the file is
    // missing or is not an image the engine can size (PNG); those are looked for again on every
    // call. A texture once loaded is kept, and handed out again for the same name under the same
    // resource root without looking at the disk, until removeAllTextures.
    Texture2D* addImage(const std::string& path);
    void removeAllTextures();

  private:
    std::map<std::string, Texture2D*> _textures;  // by full path; holds a reference
    // The names addImage was given that found a texture, under _namesRoot.
    std::unordered_map<std::string, Texture2D*> _byName;
    std::string _namesRoot;
};

// Width and height of a PNG file from its header; false when it is not a PNG.
bool readPngSize(const std::string& fullPath, Size& out);

}  // namespace engine
