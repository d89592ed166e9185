/*
 * Resolves image names to files and keeps one texture object per full path, holding only the path
 * and the pixel size; a renderer loads the pixels when it first draws the texture. addImage()
 * tries the map of names, then the map of full paths, and reads a PNG header when both miss. The
 * path map holds the cache's own reference to a texture until removeAllTextures() releases it.
 */
#include "engine/Texture.h"

#include <cstdio>
#include <cstring>

#include "engine/FileUtils.h"
#include "engine/Platform.h"

namespace engine {

namespace {
TextureCache* g_textures = nullptr;
}

Texture2D::BackendData::~BackendData() = default;

// The new texture is autoreleased and not entered in the cache, so a caller that keeps it must
// retain it.
Texture2D* Texture2D::createEmpty(const std::string& name, const Size& pixelSize) {
    auto* t = new Texture2D();
    t->_path = name;
    t->_pixelSize = pixelSize;
    t->autorelease();
    return t;
}

// Reads just the first 24 bytes: signature, chunk length, "IHDR", then width at byte 16 and height
// at byte 20, both big-endian. Bytes 00 00 02 D0 give 720. On failure out is left untouched.
bool readPngSize(const std::string& fullPath, Size& out) {
    FILE* f = std::fopen(fullPath.c_str(), "rb");
    if (!f) return false;
    unsigned char header[24];
    size_t n = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n < sizeof header || std::memcmp(header, signature, 8) != 0 ||
        std::memcmp(header + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [](const unsigned char* p) {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    };
    out = Size(static_cast<float>(be32(header + 16)), static_cast<float>(be32(header + 20)));
    return true;
}

TextureCache* TextureCache::getInstance() {
    if (!g_textures) g_textures = new TextureCache();
    return g_textures;
}

void TextureCache::destroyInstance() {
    if (!g_textures) return;
    g_textures->removeAllTextures();
    delete g_textures;
    g_textures = nullptr;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    FileUtils* files = FileUtils::getInstance();
    // A list of a thousand rows asks for the same few flags again and again: a name already
    // loaded skips the look at the disk. A relative name means another file under another root.
    if (_namesRoot != files->getResourceRoot()) {
        _byName.clear();
        _namesRoot = files->getResourceRoot();
    }
    if (auto named = _byName.find(path); named != _byName.end()) return named->second;

    std::string full = files->fullPathForFilename(path);
    if (full.empty()) {
        log("image missing: %s", path.c_str());
        return nullptr;
    }
    Texture2D* t = nullptr;
    // Two names that resolve to one file share its texture. Failures are not remembered, so a
    // missing file is looked up and logged again on the next call.
    if (auto found = _textures.find(full); found != _textures.end()) {
        t = found->second;
    } else {
        Size size;
        if (!readPngSize(full, size)) {
            log("not a PNG image: %s", path.c_str());
            return nullptr;
        }
        t = new Texture2D();
        t->_path = full;
        t->_pixelSize = size;
        _textures[full] = t;
    }
    _byName.emplace(path, t);
    return t;
}

// The names hold bare pointers, so they go together with the references.
void TextureCache::removeAllTextures() {
    _byName.clear();
    for (auto& [path, t] : _textures) t->release();
    _textures.clear();
}

}  // namespace engine
