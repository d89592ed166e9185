/*
 * Loads property-list atlases into a shared table of named sprite frames. addSpriteFramesWithFile
 * parses the XML, works out and loads the texture, then converts each frame dictionary according
 * to the atlas format number. The table owns one reference to each frame, and each frame owns one
 * to its texture. Lookups hand out the table's pointer without adding a reference, so a caller
 * that keeps a frame must retain it.
 */
#include "engine/SpriteFrame.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <pugixml.hpp>

#include "engine/FileUtils.h"
#include "engine/Platform.h"
#include "engine/Texture.h"

namespace engine {

namespace {

SpriteFrameCache* g_frames = nullptr;

// "{1,2}" and "{{1,2},{3,4}}": the numbers in order.
std::vector<float> numbers(const char* text) {
    std::vector<float> out;
    const char* p = text;
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
            char* end = nullptr;
            out.push_back(std::strtof(p, &end));
            // A lone "-" or "." converts nothing and leaves end at p; without this stop the loop
            // would never advance.
            if (end == p) break;
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

bool parseRect(const char* text, Rect& r) {
    auto n = numbers(text);
    // The count must match exactly. On failure r is left untouched, so the caller's default
    // survives.
    if (n.size() != 4) return false;
    r = Rect(n[0], n[1], n[2], n[3]);
    return true;
}

bool parseVec(const char* text, Vec2& v) {
    auto n = numbers(text);
    if (n.size() != 2) return false;
    v = Vec2(n[0], n[1]);
    return true;
}

// A property-list dictionary as (key element, value element) pairs.
std::map<std::string, pugi::xml_node> dictionary(pugi::xml_node dict) {
    std::map<std::string, pugi::xml_node> out;
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
        // The value is whatever element follows the key. A trailing key without one is dropped,
        // and a repeated key keeps its last value.
        pugi::xml_node value = key.next_sibling();
        if (value) out[key.text().get()] = value;
    }
    return out;
}

// A missing key reads as an empty string, which parseRect and parseVec then reject because it
// holds no numbers.
std::string text(const std::map<std::string, pugi::xml_node>& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? std::string() : std::string(it->second.text().get());
}

bool boolean(const std::map<std::string, pugi::xml_node>& d, const char* key) {
    auto it = d.find(key);
    // Property lists write a boolean as an element named true or false, so the element's name is
    // tested, not its text.
    return it != d.end() && std::string(it->second.name()) == "true";
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // Keeps the slash so a file name can be appended directly: "ui/a.plist" gives "ui/", and
    // "a.plist" gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize) {
    auto* f = new SpriteFrame();
    f->_texture = texture;
    if (texture) texture->retain();
    f->_rect = rect;
    f->_rotated = rotated;
    f->_offset = offset;
    // A zero size means the caller knows of no trimming, so the size comes from the rectangle,
    // with sides swapped when rotated: 20x50 becomes 50x20.
    f->_originalSize = originalSize == Size::ZERO
                           ? (rotated ? Size(rect.size.height, rect.size.width) : rect.size)
                           : originalSize;
    // The creation reference goes to the autorelease pool; whoever keeps the frame retains it.
    f->autorelease();
    return f;
}

SpriteFrame::~SpriteFrame() {
    if (_texture) _texture->release();
}

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!g_frames) g_frames = new SpriteFrameCache();
    return g_frames;
}

void SpriteFrameCache::destroyInstance() {
    if (!g_frames) return;
    // The table's references are given back before the cache goes; a later getInstance starts with
    // a new, empty one.
    g_frames->removeSpriteFrames();
    delete g_frames;
    g_frames = nullptr;
}

// Returns false, with no frame added, when the file, its XML, the frames entry or the texture is
// unusable. A single malformed or already loaded frame is only logged and skipped, and the result
// is still true.
bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistPath) {
    std::string xml = FileUtils::getInstance()->getStringFromFile(plistPath);
    if (xml.empty()) {
        log("atlas missing: %s", plistPath.c_str());
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        log("atlas %s: %s at offset %td", plistPath.c_str(), parsed.description(), parsed.offset);
        return false;
    }
    auto root = dictionary(doc.child("plist").child("dict"));
    auto framesIt = root.find("frames");
    if (framesIt == root.end()) {
        log("atlas %s has no frames", plistPath.c_str());
        return false;
    }
    auto metadata =
        root.count("metadata") ? dictionary(root["metadata"]) : std::map<std::string, pugi::xml_node>();
    // An atlas without metadata or a format entry is read as format 0.
    int format = metadata.count("format") ? metadata["format"].text().as_int() : 0;
    std::string textureName = text(metadata, "textureFileName");
    // The texture name is tried in order: textureFileName, realTextureFileName, then the atlas
    // path with its extension replaced, so "ui/a.plist" gives "ui/a.png". A relative name from the
    // metadata is taken from the atlas's folder, and one starting with a slash is used as it is.
    if (textureName.empty()) textureName = text(metadata, "realTextureFileName");
    if (textureName.empty()) {
        textureName = plistPath.substr(0, plistPath.rfind('.')) + ".png";
    } else if (textureName[0] != '/') {
        textureName = folderOf(plistPath) + textureName;
    }
    Texture2D* texture = TextureCache::getInstance()->addImage(textureName);
    if (!texture) {
        log("atlas %s: texture %s missing", plistPath.c_str(), textureName.c_str());
        return false;
    }

    pugi::xml_node framesDict = framesIt->second;
    for (pugi::xml_node key = framesDict.child("key"); key; key = key.next_sibling("key")) {
        std::string name = key.text().get();
        auto d = dictionary(key.next_sibling("dict"));
        Rect rect;
        Vec2 offset;
        Size original;
        bool rotated = false;
        bool ok = true;
        if (format == 3) {
            ok = parseRect(text(d, "textureRect").c_str(), rect);
            // Only the rectangle decides whether a frame is valid; a missing offset or source size
            // keeps its default.
            parseVec(text(d, "spriteOffset").c_str(), offset);
            Vec2 s;
            if (parseVec(text(d, "spriteSourceSize").c_str(), s)) original = Size(s.x, s.y);
            rotated = boolean(d, "textureRotated");
        } else if (format == 1 || format == 2) {
            ok = parseRect(text(d, "frame").c_str(), rect);
            parseVec(text(d, "offset").c_str(), offset);
            Vec2 s;
            if (parseVec(text(d, "sourceSize").c_str(), s)) original = Size(s.x, s.y);
            // Format 1 ignores any rotated entry.
            rotated = format == 2 && boolean(d, "rotated");
        } else {  // format 0: loose numbers
            // Absent numbers count as 0, so a frame without an original size reaches the fallback
            // below. The count check keeps d[k] from inserting an empty node.
            auto num = [&](const char* k) { return d.count(k) ? d[k].text().as_float() : 0.0f; };
            rect = Rect(num("x"), num("y"), num("width"), num("height"));
            offset = Vec2(num("offsetX"), num("offsetY"));
            original = Size(num("originalWidth"), num("originalHeight"));
        }
        if (!ok || name.empty()) {
            log("atlas %s: frame '%s' is malformed; skipped", plistPath.c_str(), name.c_str());
            continue;
        }
        if (original == Size::ZERO) original = rotated ? Size(rect.size.height, rect.size.width) : rect.size;
        // The first frame with a name wins here, whereas addSpriteFrame replaces the old one.
        if (_frames.count(name)) {
            log("atlas %s: frame '%s' already loaded; the first one stays", plistPath.c_str(), name.c_str());
            continue;
        }
        SpriteFrame* frame = SpriteFrame::create(texture, rect, rotated, offset, original);
        frame->_name = name;
        // The table's own reference, released in removeSpriteFrames or when addSpriteFrame
        // replaces the entry.
        frame->retain();
        _frames[name] = frame;
    }
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // Retained before the old entry is released, so adding the same frame again under its name
    // cannot destroy it.
    frame->retain();
    auto it = _frames.find(name);
    if (it != _frames.end()) it->second->release();
    frame->_name = name;
    _frames[name] = frame;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) {
    auto it = _frames.find(name);
    if (it != _frames.end()) return it->second;
    // Unknown names give null unless _permissive holds a size; then a blank frame of that size is
    // made. An empty name is never made up.
    if (!_permissive || name.empty()) return nullptr;
    log("frame '%s' made up (%gx%g)", name.c_str(), _permissive->width, _permissive->height);
    Texture2D* blank = Texture2D::createEmpty(name, *_permissive);
    SpriteFrame* frame = SpriteFrame::create(blank, Rect(Vec2::ZERO, *_permissive));
    // Storing the made-up frame keeps it alive past the pool and lets the next lookup return the
    // same one.
    addSpriteFrame(frame, name);
    return frame;
}

void SpriteFrameCache::removeSpriteFrames() {
    // Frames that sprites still hold live on through the sprites' own references.
    for (auto& [name, f] : _frames) f->release();
    _frames.clear();
}

}  // namespace engine
