/*
 * Draws a node tree with SDL, at once on an offscreen surface or, for a window, by way of a
 * command list. render() walks the tree, drawPart() turns pictures into commands, and submit()
 * either executes or lists them. For a window present() then calls compose(), which compares the
 * list with the one last shown and redraws nothing, a damaged part or the whole. Screen overlays
 * must be submitted between render() and present(), because render() starts a new list. Textures
 * carry serial numbers, by which commands are compared.
 */
#include "engine/sdl/SdlRenderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Platform.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/Utf8.h"
#include "engine/sdl/SdlText.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

namespace engine::sdl {

namespace {

// The drawable form of a texture, kept with the engine's texture.
struct TextureData : Texture2D::BackendData {
    // Expires when the renderer that made the texture is destroyed. SDL_DestroyRenderer frees the
    // renderer's textures too, so after that the pointer below must not be used or destroyed
    // again.
    std::weak_ptr<int> alive;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Tells textures apart even when SDL gives a new one the address of a destroyed one.
    uint64_t serial = 0;
    ~TextureData() override {
        if (texture && !alive.expired()) SDL_DestroyTexture(texture);
    }
};

float length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

// Multiplies two channel values where 255 stands for one, rounding to nearest: 255 leaves the
// other value unchanged, and 128 by 128 gives (16384 + 127) / 255 = 64.
uint8_t mul(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>((a * b + 127) / 255);
}

}  // namespace

struct SdlRenderer::Picture {
    SDL_Texture* texture = nullptr;
    uint64_t serial = 0;
    Rect rect;  // texture pixels, as the picture lies in the texture
    bool rotated = false;
};

// --- Life ---

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* target, TextRenderer* text)
    : _renderer(renderer), _target(target), _text(text), _alive(std::make_shared<int>(0)) {
    // Lets Fill commands honour their alpha. compose() switches this mode off for a moment and has
    // to restore it.
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

// Tries an accelerated renderer first and falls back to software; returns null, with the reason in
// error if given, when both fail. The result is deferred: drawing calls only list commands until
// present().
std::unique_ptr<SdlRenderer> SdlRenderer::createForWindow(SDL_Window* window, TextRenderer* text,
                                                          std::string* error) {
    // A GL driver that draws in software (Mesa's llvmpipe, as under Xvfb) starts a drawing thread
    // per core and wakes them all for every frame; for a 2D game one helper draws the same pixels
    // at a fraction of the cost. A value of the person's own is kept.
    setenv("LP_NUM_THREADS", "1", 0);
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!r) {
        if (error) *error = std::string("cannot create a renderer for the window: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlRenderer> out(new SdlRenderer(r, nullptr, text));
    out->_deferred = true;
    return out;
}

// The software renderer draws into a surface that this object owns and frees. Nothing is deferred
// here, so commands take effect as they are submitted and the caches of compose() stay unused.
std::unique_ptr<SdlRenderer> SdlRenderer::createOffscreen(int width, int height, TextRenderer* text,
                                                          std::string* error) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (!r) {
        if (error) *error = std::string("cannot create an offscreen renderer: ") + SDL_GetError();
        if (target) SDL_FreeSurface(target);
        return nullptr;
    }
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(r, target, text));
}

// _alive goes first, so that texture data outliving this renderer leaves its SDL texture alone.
// Textures go before the renderer they belong to, and the target surface last, since the software
// renderer draws into it.
SdlRenderer::~SdlRenderer() {
    _alive.reset();
    for (auto& [key, entry] : _texts) SDL_DestroyTexture(entry.texture);
    if (_white) SDL_DestroyTexture(_white);
    if (_cache) SDL_DestroyTexture(_cache);
    if (_canvas) SDL_DestroyTexture(_canvas);
    SDL_DestroyRenderer(_renderer);
    if (_target) SDL_FreeSurface(_target);
}

void SdlRenderer::outputSize(int& width, int& height) const {
    width = height = 0;
    SDL_GetRendererOutputSize(_renderer, &width, &height);
}

// --- The frame ---

void SdlRenderer::render(Scene* scene, GLView* view) {
    // Serves as the clock of the text cache: entries are stamped with it when used, and
    // sweepTexts() measures their age by it.
    ++_frame;
    int w = 0, h = 0;
    outputSize(w, h);
    Size design = view ? view->getDesignResolutionSize() : Size(720, 1280);
    // Exact fit: the canvas covers the whole output, each axis stretched on its own.
    _scaleX = static_cast<float>(w) / design.width;
    // With a design of 720x1280 and an output of 1080x1920 both scales are 1.5. They and the
    // height are set before visit(), because toScreen() uses them for every point.
    _scaleY = static_cast<float>(h) / design.height;
    _outputHeight = static_cast<float>(h);

    _clips.clear();
    _commands.clear();
    setClip(nullptr);
    // A deferred frame is cleared by compose(), and only if it has to be drawn at all.
    if (!_deferred) {
        SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
        SDL_RenderClear(_renderer);
    }
    if (scene) visit(scene, AffineTransform::IDENTITY);
    setClip(nullptr);
    // Runs after the walk, when the texts of this frame carry the current stamp and cannot be
    // swept.
    sweepTexts();
}

// The rectangle is copied, so the caller's pointer need not outlive the call. Deferred commands
// take the copy along in submit(); otherwise SDL gets the clip directly.
void SdlRenderer::setClip(const SDL_Rect* clip) {
    _clipOn = clip != nullptr;
    if (clip) {
        _clip[0] = clip->x;
        _clip[1] = clip->y;
        _clip[2] = clip->w;
        _clip[3] = clip->h;
    }
    if (!_deferred) SDL_RenderSetClipRect(_renderer, clip);
}

// --- Listed frames ---

bool SdlRenderer::Command::operator==(const Command& o) const {
    // The texture pointer is left out on purpose: the serial stands for it. The list last shown
    // may name textures that have since been destroyed; it is only compared and measured, never
    // replayed.
    return kind == o.kind && serial == o.serial && hasSource == o.hasSource && clipped == o.clipped &&
           std::equal(src, src + 4, o.src) && std::equal(dst, dst + 4, o.dst) &&
           std::equal(clip, clip + 4, o.clip) && angle == o.angle && flip == o.flip && r == o.r && g == o.g &&
           b == o.b && a == o.a;
}

// In immediate mode the clip is already set in SDL. A listed command must carry its own, as it is
// drawn after the walk has moved on to other clips.
void SdlRenderer::submit(const Command& command) {
    if (!_deferred) return execute(command);
    Command c = command;
    c.clipped = _clipOn;
    if (_clipOn) std::copy(_clip, _clip + 4, c.clip);
    _commands.push_back(c);
}

void SdlRenderer::execute(const Command& c) {
    SDL_FRect dst{c.dst[0], c.dst[1], c.dst[2], c.dst[3]};
    if (c.kind == Command::Kind::Fill) {
        SDL_SetRenderDrawColor(_renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(_renderer, &dst);
        return;
    }
    SDL_Rect src{c.src[0], c.src[1], c.src[2], c.src[3]};
    // The colour and alpha belong to the texture, not to the copy, so they are set anew each time;
    // the white pixel, for one, serves fills of different colours.
    SDL_SetTextureColorMod(c.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(c.texture, c.a);
    if (c.kind == Command::Kind::CopyEx) {
        SDL_FPoint pivot{c.dst[2] / 2, c.dst[3] / 2};
        SDL_RenderCopyExF(_renderer, c.texture, c.hasSource ? &src : nullptr, &dst, c.angle, &pivot,
                          static_cast<SDL_RendererFlip>(c.flip));
    } else {
        SDL_RenderCopyF(_renderer, c.texture, c.hasSource ? &src : nullptr, &dst);
    }
}

// Draws commands from up to but not including to, in order. With within given, output is confined
// to that rectangle: a command clipped to {50,50,100,100} inside {0,0,100,100} draws only in
// {50,50,50,50}. The render target is the caller's business; the clip is off on return.
void SdlRenderer::replay(const std::vector<Command>& list, size_t from, size_t to, const SDL_Rect* within) {
    bool clipped = within != nullptr;
    SDL_Rect clip = within ? *within : SDL_Rect{};
    SDL_RenderSetClipRect(_renderer, within);
    for (size_t i = from; i < to; ++i) {
        const Command& c = list[i];
        bool wantClipped = c.clipped || within;
        SDL_Rect want{c.clip[0], c.clip[1], c.clip[2], c.clip[3]};
        if (within) {
            SDL_Rect both{};
            if (c.clipped) {
                if (!SDL_IntersectRect(&want, within, &both)) continue;
                want = both;
            } else {
                want = *within;
            }
            SDL_Rect reach = bounds(c);
            if (!SDL_HasIntersection(&reach, &want)) continue;  // nothing of it in the damage
        }
        // SDL is told of a clip only when it differs from the one in force, as neighbouring
        // commands mostly share theirs.
        if (wantClipped != clipped || (wantClipped && !SDL_RectEquals(&want, &clip))) {
            clipped = wantClipped;
            clip = want;
            SDL_RenderSetClipRect(_renderer, clipped ? &clip : nullptr);
        }
        execute(c);
    }
    SDL_RenderSetClipRect(_renderer, nullptr);
}

// Gives the upright screen rectangle a command can touch, which damage tracking relies on: too
// small a result would leave stale pixels behind. The margin of a pixel leaves room for rounding
// and smoothed edges.
SDL_Rect SdlRenderer::bounds(const Command& c) {
    // The destination's corners, turned about its centre; a pixel more on every side.
    float cx = c.dst[0] + c.dst[2] / 2, cy = c.dst[1] + c.dst[3] / 2;
    float hw = c.dst[2] / 2, hh = c.dst[3] / 2;
    float ex = hw, ey = hh;
    if (c.kind == Command::Kind::CopyEx && c.angle != 0) {
        double radians = c.angle * M_PI / 180.0;
        float cs = static_cast<float>(std::fabs(std::cos(radians))),
              sn = static_cast<float>(std::fabs(std::sin(radians)));
        // Half extents of the turned rectangle: a 100x20 one at 90 degrees has ex = 50 * 0 + 10 *
        // 1 = 10 and ey = 50.
        ex = hw * cs + hh * sn;
        ey = hw * sn + hh * cs;
    }
    int x0 = static_cast<int>(std::floor(cx - ex)) - 1, y0 = static_cast<int>(std::floor(cy - ey)) - 1;
    int x1 = static_cast<int>(std::ceil(cx + ex)) + 1, y1 = static_cast<int>(std::ceil(cy + ey)) + 1;
    SDL_Rect out{x0, y0, x1 - x0, y1 - y0};
    if (c.clipped) {
        SDL_Rect clip{c.clip[0], c.clip[1], c.clip[2], c.clip[3]}, inside{};
        // A command clipped away entirely gets an empty rectangle, which the damage sum in
        // compose() skips.
        if (!SDL_IntersectRect(&out, &clip, &inside)) return SDL_Rect{0, 0, 0, 0};
        out = inside;
    }
    return out;
}

bool SdlRenderer::worthKeeping(const std::vector<Command>& list, size_t count) const {
    // Copying the kept picture costs about half of drawing a layer over the whole output, so it
    // pays once the start covers the output about once.
    int w = 0, h = 0;
    outputSize(w, h);
    double covered = 0;
    // Areas are added up, overlaps counting again, with turns and clips ignored, so this is an
    // estimate. On a 720x1280 output the bar is 691200 pixels, which one full-size background
    // passes alone.
    for (size_t i = 0; i < count; ++i) {
        const Command& c = list[i];
        float x0 = std::max(0.0f, c.dst[0]), y0 = std::max(0.0f, c.dst[1]);
        float x1 = std::min(static_cast<float>(w), c.dst[0] + c.dst[2]);
        float y1 = std::min(static_cast<float>(h), c.dst[1] + c.dst[3]);
        if (x1 > x0 && y1 > y0) covered += static_cast<double>(x1 - x0) * (y1 - y0);
    }
    return covered >= 0.75 * w * h;
}

// Draws the first count commands of the current list into _cache and records them in _cached.
// Later frames starting with the same commands copy that picture instead of drawing them. Returns
// false when the renderer cannot do this.
bool SdlRenderer::keepPrefix(size_t count) {
    int w = 0, h = 0;
    outputSize(w, h);
    if (!_cache || _cacheW != w || _cacheH != h) {
        if (_cache) SDL_DestroyTexture(_cache);
        _cache = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        _cacheW = w;
        _cacheH = h;
        // The old picture is gone, so its record must go too, or a later frame would match it.
        _cached.clear();
        if (!_cache) {
            _cacheAllowed = false;  // this renderer cannot draw into a picture
            return false;
        }
        // The picture is opaque and copied pixel for pixel, so neither blending nor smoothing is
        // wanted.
        SDL_SetTextureBlendMode(_cache, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(_cache, SDL_ScaleModeNearest);
    }
    if (SDL_SetRenderTarget(_renderer, _cache) != 0) {
        // This flag also governs the canvas, so after a failure compose() draws whole frames
        // straight to the window.
        _cacheAllowed = false;
        return false;
    }
    SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderClear(_renderer);
    replay(_commands, 0, count, nullptr);
    // Back to the window, before anything else is drawn.
    SDL_SetRenderTarget(_renderer, nullptr);
    _cached.assign(_commands.begin(), _commands.begin() + static_cast<long>(count));
    return true;
}

// Governs both the kept beginning and the canvas. Switching off also forgets what they hold, so
// that stale pictures are not taken up when it is switched on again.
void SdlRenderer::setPrefixCache(bool on) {
    _cacheAllowed = on;
    if (!on) {
        _cached.clear();
        _canvasValid = false;
    }
}

// Brings the listed frame to the window's back buffer. Returns false if the frame equals the one
// shown and nothing was drawn; the caller must then not present.
bool SdlRenderer::compose() {
    if (!_deferred) return true;
    // _invalid forces a redraw even for an equal list.
    if (!_invalid && _commands == _shown) {
        _commands.clear();
        return false;
    }
    int w = 0, h = 0;
    outputSize(w, h);
    // Counts the commands with which both frames begin alike; they are the candidates for
    // keepPrefix() and need no damage check.
    size_t shared = 0;
    while (shared < _commands.size() && shared < _shown.size() && _commands[shared] == _shown[shared])
        ++shared;

    // The kept picture serves while the frame starts with what it holds; else the start this frame
    // shares with the last one is kept, when that is worth it.
    bool fromCache = _cacheAllowed && !_cached.empty() && _cached.size() <= _commands.size() &&
                     std::equal(_cached.begin(), _cached.end(), _commands.begin());
    if (!fromCache && _cacheAllowed && shared > 0 && worthKeeping(_commands, shared))
        fromCache = keepPrefix(shared);
    if (!fromCache) _cached.clear();
    // The number of leading commands the kept picture already contains; replay() starts after
    // them. Zero means the frame is drawn from its first command.
    _fromCache = fromCache ? _cached.size() : 0;

    // What changed since the frame shown, when the two frames list the same calls: the bounds of
    // each call that differs, as it was and as it is. Only that part of the frame is drawn again,
    // on the canvas that holds the frame shown, when it is a small part.
    bool small = false;
    SDL_Rect damage{0, 0, 0, 0};
    if (_cacheAllowed && !_invalid && _commands.size() == _shown.size()) {
        bool any = false;
        auto add = [&](const SDL_Rect& r) {
            if (r.w <= 0 || r.h <= 0) return;
            if (!any) {
                damage = r;
                any = true;
            } else {
                SDL_UnionRect(&damage, &r, &damage);
            }
        };
        for (size_t i = shared; i < _commands.size(); ++i) {
            if (_commands[i] == _shown[i]) continue;
            // Both places count: the old one has to be wiped and the new one painted. A sprite
            // that moved damages the union of the two.
            add(bounds(_shown[i]));
            add(bounds(_commands[i]));
        }
        SDL_Rect all{0, 0, w, h};
        // Changes wholly outside the output leave an empty damage. That counts as small, and a
        // valid canvas then needs no redrawing.
        if (!any || !SDL_IntersectRect(&damage, &all, &damage)) damage = SDL_Rect{0, 0, 0, 0};
        // On a 720x1280 output the limit is 552960 pixels.
        small = static_cast<double>(damage.w) * damage.h <= 0.6 * w * h;
    }
    // A frame drawn whole after the window was exposed goes on the canvas too, so that the frames
    // after it can start from it; a frame that changed much goes straight to the window.
    bool onCanvas = _cacheAllowed && (small || _invalid) && canvasFor(w, h);
    // This must follow the canvasFor() call, which may itself drop the valid mark by making a new
    // canvas. With the mark gone, the branch below draws the frame whole.
    if (_invalid) _canvasValid = false;
    _damaged = onCanvas && _canvasValid ? static_cast<size_t>(damage.w) * static_cast<size_t>(damage.h)
                                        : static_cast<size_t>(w) * static_cast<size_t>(h);

    // Paints the background and then the remaining commands on the current target, limited to
    // within if given. The background is the kept picture or black.
    auto layers = [&](const SDL_Rect* within) {
        SDL_RenderSetClipRect(_renderer, within);
        if (fromCache) {
            SDL_Rect all{0, 0, w, h};
            SDL_RenderCopy(_renderer, _cache, nullptr, &all);
        } else if (within) {
            // SDL_RenderClear ignores the clip and would wipe the whole canvas, so a damaged part
            // is blackened with a filled rectangle instead.
            SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
            SDL_RenderFillRect(_renderer, within);
            SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
        } else {
            SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
            SDL_RenderClear(_renderer);
        }
        replay(_commands, _fromCache, _commands.size(), within);
    };
    if (onCanvas) {
        SDL_SetRenderTarget(_renderer, _canvas);
        // Three cases: a valid canvas with damage is mended, an invalid one is drawn whole, and a
        // valid one without damage is left as it is.
        if (_canvasValid && damage.w > 0 && damage.h > 0)
            layers(&damage);
        else if (!_canvasValid)
            layers(nullptr);
        SDL_SetRenderTarget(_renderer, nullptr);
        _canvasValid = true;
        SDL_RenderSetClipRect(_renderer, nullptr);
        SDL_Rect all{0, 0, w, h};
        // The whole canvas is copied even for a small change, because SDL does not promise that
        // the back buffer still holds the last frame after a present.
        SDL_RenderCopy(_renderer, _canvas, nullptr, &all);
    } else {
        // Much changed: drawn straight into the window, the canvas left behind.
        _canvasValid = false;
        layers(nullptr);
    }
    // This frame becomes the one to compare with; the swap hands the old list's storage to the
    // next frame.
    _shown.swap(_commands);
    _commands.clear();
    _invalid = false;
    return true;
}

// Makes sure a canvas of the output's size exists. A new one has no usable content, so it is
// marked invalid. If creation fails the null pointer makes the next call try again.
bool SdlRenderer::canvasFor(int w, int h) {
    if (_canvas && _canvasW == w && _canvasH == h) return true;
    if (_canvas) SDL_DestroyTexture(_canvas);
    _canvasValid = false;
    _canvas = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    _canvasW = w;
    _canvasH = h;
    if (!_canvas) return false;
    SDL_SetTextureBlendMode(_canvas, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(_canvas, SDL_ScaleModeNearest);
    return true;
}

// Returns whether a new frame was shown. An unchanged one is skipped and counted in _repeated.
bool SdlRenderer::present() {
    if (!compose()) {
        ++_repeated;
        return false;
    }
    SDL_RenderPresent(_renderer);
    ++_presented;
    return true;
}

// Draws a node and its subtree from back to front. Transforms are chained with the parent's on the
// left, so a local point goes through the node's own transform first.
void SdlRenderer::visit(Node* node, const AffineTransform& parentToWorld) {
    if (!node->isVisible()) return;  // hides the whole subtree
    AffineTransform toWorld = parentToWorld * node->getNodeToParentTransform();

    bool clips = node->isClippingToBounds();
    if (clips) {
        // Clipping nodes are axis-aligned on screen (the vertical lists, the page views): their
        // rectangle's screen bounds, inside any clip already in force.
        const Size& s = node->getContentSize();
        Vec2 corners[4] = {toScreen(toWorld, {0, 0}), toScreen(toWorld, {s.width, 0}),
                           toScreen(toWorld, {0, s.height}), toScreen(toWorld, {s.width, s.height})};
        // Minimum and maximum are taken because the y axis flips on the way to the screen, and a
        // negative scale can swap sides as well.
        float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
        for (const Vec2& c : corners) {
            minX = std::min(minX, c.x);
            maxX = std::max(maxX, c.x);
            minY = std::min(minY, c.y);
            maxY = std::max(maxY, c.y);
        }
        // The edges are rounded, not the width, so that boxes sharing an edge meet without a gap:
        // 10.4 to 20.6 gives x 10 and width 11.
        SDL_Rect clip{static_cast<int>(std::lround(minX)), static_cast<int>(std::lround(minY)), 0, 0};
        clip.w = static_cast<int>(std::lround(maxX)) - clip.x;
        clip.h = static_cast<int>(std::lround(maxY)) - clip.y;
        if (!_clips.empty()) {
            SDL_Rect inside{};
            // Returning before the push keeps the stack balanced; the pop below belongs to nodes
            // that pushed.
            if (!SDL_IntersectRect(&clip, &_clips.back(), &inside)) return;  // nothing of it shows
            clip = inside;
        }
        if (clip.w <= 0 || clip.h <= 0) return;
        _clips.push_back(clip);
        setClip(&_clips.back());
    }

    std::vector<Node*> children = node->getChildrenInDrawOrder();
    size_t i = 0;
    // Relies on the children being sorted by z: those below zero lie behind the node itself, the
    // rest in front of it.
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) visit(children[i], toWorld);
    drawNode(node, toWorld);
    for (; i < children.size(); ++i) visit(children[i], toWorld);

    // Siblings drawn next need the enclosing clip back, or none at the outermost level.
    if (clips) {
        _clips.pop_back();
        setClip(_clips.empty() ? nullptr : &_clips.back());
    }
}

void SdlRenderer::drawNode(Node* node, const AffineTransform& toWorld) {
    uint8_t opacity = node->getDisplayedOpacity();
    // Only the node's own picture is skipped; visit() still goes on to its children.
    if (opacity == 0) return;
    const Size& size = node->getContentSize();
    const Color3B& tint = node->getColor();

    // The first cast that matches decides, so a type deriving from another in this chain has to be
    // tested before it. A node that matches none draws nothing itself.
    if (dynamic_cast<ProgressTimer*>(node)) return drawProgress(node, toWorld, opacity);
    if (dynamic_cast<Sprite*>(node)) return drawSprite(node, toWorld, opacity);
    if (auto* nine = dynamic_cast<ui::Scale9Sprite*>(node))
        return drawNineSlice(nine->getImage(), nine->getCapInsets(), toWorld, size, tint, opacity);
    if (auto* button = dynamic_cast<ui::Button*>(node)) {
        // The pressed zoom scales the picture about the button's centre, not the node.
        float zoom = button->currentZoom();
        AffineTransform m = toWorld;
        if (zoom != 1.0f) {
            AffineTransform z;
            z.a = z.d = zoom;
            // Shifts the scaled picture so that its centre stays put: width 100 at zoom 1.1 gets
            // tx = 50 * -0.1 = -5 and spans -5 to 105.
            z.tx = size.width / 2 * (1 - zoom);
            z.ty = size.height / 2 * (1 - zoom);
            m = toWorld * z;
        }
        return drawImage(button->currentImage(), m, Rect(Vec2::ZERO, size), tint, opacity);
    }
    if (auto* image = dynamic_cast<ui::ImageView*>(node))
        return drawImage(image->getImage(), toWorld, Rect(Vec2::ZERO, size), tint, opacity);
    if (dynamic_cast<ui::EditBox*>(node)) return drawEditBox(node, toWorld, opacity);
    if (auto* text = dynamic_cast<ui::Text*>(node))
        return drawText(text->getStyle(), toWorld, Rect(Vec2::ZERO, size), tint, opacity);
    if (auto* label = dynamic_cast<Label*>(node))
        return drawText(label->getStyle(), toWorld, Rect(Vec2::ZERO, size), tint, opacity);
    if (auto* layout = dynamic_cast<ui::Layout*>(node)) {
        // Other background types draw nothing. The background's own opacity is multiplied with the
        // node's.
        if (layout->getBackGroundColorType() == ui::Layout::BackGroundColorType::SOLID)
            fillRect(toWorld, Rect(Vec2::ZERO, size), layout->getBackGroundColor(),
                     mul(layout->getBackGroundColorOpacity(), opacity));
    }
}

// --- Pictures ---

SDL_Texture* SdlRenderer::textureOf(Texture2D* texture, uint64_t* serial) {
    // Returns the SDL texture for an engine texture, loading the file on first use, and sets
    // serial on success. The result belongs to the texture's backend data, so callers must not
    // destroy it.
    if (!texture) return nullptr;
    if (auto* data = dynamic_cast<TextureData*>(texture->getBackendData());
        data && data->renderer == _renderer && !data->alive.expired()) {
        *serial = data->serial;
        return data->texture;
    }
    const std::string& path = texture->getPath();
    // A path that failed once is not read again by this renderer, which also keeps the log to one
    // line per image.
    if (_missing.count(path)) return nullptr;
    SDL_Surface* pixels = IMG_Load(path.c_str());
    SDL_Texture* drawable = pixels ? SDL_CreateTextureFromSurface(_renderer, pixels) : nullptr;
    if (pixels) SDL_FreeSurface(pixels);
    if (!drawable) {
        _missing[path] = true;
        log("cannot draw the image %s: %s", path.c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(drawable, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(drawable, SDL_ScaleModeLinear);
    auto data = std::make_unique<TextureData>();
    // Comparing renderer addresses is not enough, as a new renderer may get the address of a
    // destroyed one; this link tells them apart.
    data->alive = _alive;
    data->renderer = _renderer;
    data->texture = drawable;
    data->serial = *serial = _nextSerial++;
    texture->setBackendData(std::move(data));
    return drawable;
}

// The engine's y axis points up and the screen's down: with an output height of 1920 and a scale
// of 1.5, world y 100 lands at 1920 - 150 = 1770.
Vec2 SdlRenderer::toScreen(const AffineTransform& toWorld, const Vec2& local) const {
    Vec2 world = toWorld.apply(local);
    return {world.x * _scaleX, _outputHeight - world.y * _scaleY};
}

// Draws a part of a picture into dest, a rectangle in node space. s0 to s1 and t0 to t1 are
// fractions of the upright picture, s from the left and t from the top, even if it is stored
// rotated. An empty part or destination draws nothing.
void SdlRenderer::drawPart(const Picture& picture, const AffineTransform& toWorld, const Rect& dest, float s0,
                           float t0, float s1, float t1, const Color3B& tint, uint8_t opacity) {
    if (!picture.texture || dest.size.width == 0 || dest.size.height == 0 || s1 <= s0 || t1 <= t0) return;
    // The picture's corners on screen: its x axis runs from the top-left to the top-right corner,
    // its y axis (downwards) from the top-left to the bottom-left one.
    Vec2 topLeft = toScreen(toWorld, {dest.getMinX(), dest.getMaxY()});
    Vec2 right = toScreen(toWorld, {dest.getMaxX(), dest.getMaxY()}) - topLeft;
    Vec2 down = toScreen(toWorld, {dest.getMinX(), dest.getMinY()}) - topLeft;

    // The part of the texture to copy, and where its own axes go on screen. A rotated picture lies
    // in the texture turned a quarter clockwise: the stored part's x axis runs along the picture's
    // up, and its y axis along the picture's right.
    const Rect& r = picture.rect;
    float sx, sy, sw, sh;
    Vec2 partRight, partDown;
    if (!picture.rotated) {
        sx = r.origin.x + s0 * r.size.width;
        sy = r.origin.y + t0 * r.size.height;
        sw = (s1 - s0) * r.size.width;
        sh = (t1 - t0) * r.size.height;
        partRight = right;
        partDown = down;
    } else {
        // Example: a 100x40 picture stored as 40x100, with s 0 to 0.25 and t 0 to 0.5, is read at
        // x offset (1 - 0.5) * 40 = 20, y offset 0, size 20x25.
        sx = r.origin.x + (1 - t1) * r.size.width;
        sy = r.origin.y + s0 * r.size.height;
        sw = (t1 - t0) * r.size.width;
        sh = (s1 - s0) * r.size.height;
        // For an upright 100x40 node this gives (0, -40), an angle of -90 degrees; the copy of
        // 40x100 turned by that stands upright again.
        partRight = Vec2(-down.x, -down.y);
        partDown = right;
    }
    // A thin slice may round to no pixels at all; at least one is read so that the slice still
    // shows.
    SDL_Rect src{static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)),
                 std::max(1, static_cast<int>(std::lround(sw))),
                 std::max(1, static_cast<int>(std::lround(sh)))};

    // One copy with a turn about the centre (and a flip for a mirrored node). A skew, which only a
    // rotated node on a stretched screen has, is left out.
    float w = partRight.length();
    if (w < 1e-3f) return;
    float angle = std::atan2(partRight.y, partRight.x);
    // The length of the down axis measured at right angles to the turned right axis. It is
    // negative for a mirrored node: right (-100, 0) and down (0, 50) give 180 degrees and h = -50,
    // and that turn plus a vertical flip makes a left-right mirror image.
    float h = partDown.x * -std::sin(angle) + partDown.y * std::cos(angle);
    SDL_RendererFlip flip = h < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
    h = std::fabs(h);
    if (h < 1e-3f) return;
    // SDL turns the copy about its centre, so the unturned rectangle is laid around the true
    // centre of the part on screen.
    Vec2 centre = topLeft + (right + down) * 0.5f;
    SDL_FRect dst{centre.x - w / 2, centre.y - h / 2, w, h};
    Command c;
    c.kind = Command::Kind::CopyEx;
    c.texture = picture.texture;
    c.serial = picture.serial;
    c.hasSource = true;
    c.src[0] = src.x;
    c.src[1] = src.y;
    c.src[2] = src.w;
    c.src[3] = src.h;
    c.dst[0] = dst.x;
    c.dst[1] = dst.y;
    c.dst[2] = dst.w;
    c.dst[3] = dst.h;
    c.angle = angle * 180.0 / M_PI;
    c.flip = flip;
    c.r = tint.r;
    c.g = tint.g;
    c.b = tint.b;
    c.a = opacity;
    submit(c);
}

// Fills by stretching a single white pixel tinted with the colour. Going through drawPart() lets
// the area follow a turned node, which a Fill command cannot do.
void SdlRenderer::fillRect(const AffineTransform& toWorld, const Rect& rect, const Color3B& color,
                           uint8_t alpha) {
    if (alpha == 0) return;
    // Made on first use. If that fails, this fill is dropped and the next one tries again.
    if (!_white) {
        SDL_Surface* pixel = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!pixel) return;
        SDL_FillRect(pixel, nullptr, 0xFFFFFFFF);
        _white = SDL_CreateTextureFromSurface(_renderer, pixel);
        SDL_FreeSurface(pixel);
        if (!_white) return;
        SDL_SetTextureBlendMode(_white, SDL_BLENDMODE_BLEND);
        // The pixel keeps one serial for life; a change of colour still shows up as a changed
        // command through r, g and b.
        _whiteSerial = _nextSerial++;
    }
    Picture picture;
    picture.texture = _white;
    picture.serial = _whiteSerial;
    picture.rect = Rect(0, 0, 1, 1);
    drawPart(picture, toWorld, rect, 0, 0, 1, 1, color, alpha);
}

void SdlRenderer::drawSprite(Node* node, const AffineTransform& toWorld, uint8_t opacity) {
    auto* sprite = static_cast<Sprite*>(node);
    Texture2D* texture = sprite->getTexture();
    Picture picture;
    picture.texture = textureOf(texture, &picture.serial);
    if (!picture.texture) return;
    picture.rect = sprite->getTextureRect();
    picture.rotated = sprite->isTextureRectRotated();

    const Size& size = sprite->getContentSize();
    Rect dest(Vec2::ZERO, size);
    // A trimmed frame: the stored rectangle is only the visible part of the original picture,
    // placed at its offset from the centre.
    SpriteFrame* frame = sprite->getSpriteFrame();
    // The trim data applies only while the sprite shows exactly this frame's rectangle; with
    // another rectangle set, the picture fills the whole node.
    if (frame && frame->getRect() == picture.rect) {
        Size original = frame->getOriginalSize();
        Size stored =
            picture.rotated ? Size(picture.rect.size.height, picture.rect.size.width) : picture.rect.size;
        if (original.width > 0 && original.height > 0 && stored != original) {
            float kx = size.width / original.width, ky = size.height / original.height;
            float cx = original.width / 2 + frame->getOffset().x,
                  cy = original.height / 2 + frame->getOffset().y;
            // Example: a 40x20 part of a 100x100 original, offset (10, 5), in a node of the
            // original size has its centre at (60, 55), so dest is x 40, y 45, 40x20. kx and ky
            // carry this over to a resized node.
            dest = Rect((cx - stored.width / 2) * kx, (cy - stored.height / 2) * ky, stored.width * kx,
                        stored.height * ky);
        }
    }
    drawPart(picture, toWorld, dest, 0, 0, 1, 1, sprite->getColor(), opacity);
}

void SdlRenderer::drawImage(const ui::WidgetImage& image, const AffineTransform& toWorld, const Rect& dest,
                            const Color3B& tint, uint8_t opacity) {
    if (image.empty()) return;
    Picture picture;
    picture.texture = textureOf(image.texture, &picture.serial);
    if (!picture.texture) return;
    picture.rect = image.rect;
    picture.rotated = image.rotated;
    drawPart(picture, toWorld, dest, 0, 0, 1, 1, tint, opacity);
}

// Draws a picture as a 3x3 grid: corners keep their size, edges stretch one way, and the middle
// stretches both ways.
void SdlRenderer::drawNineSlice(const ui::WidgetImage& image, const Rect& insets,
                                const AffineTransform& toWorld, const Size& size, const Color3B& tint,
                                uint8_t opacity) {
    if (image.empty() || image.size.width <= 0 || image.size.height <= 0) return;
    Picture picture;
    picture.texture = textureOf(image.texture, &picture.serial);
    if (!picture.texture) return;
    picture.rect = image.rect;
    picture.rotated = image.rotated;

    // Insets are in picture points from the top-left corner: left and top edges, then the size of
    // the middle. Corners keep their size (shrunk alike when the box is smaller than both).
    const Size& ps = image.size;
    float left = insets.origin.x, top = insets.origin.y;
    // Right and bottom are what remains after the first inset and the middle: a width of 100 with
    // x 20 and a middle of 60 leaves 20.
    float right = ps.width - insets.origin.x - insets.size.width,
          bottom = ps.height - insets.origin.y - insets.size.height;
    // With edges of 20 and 20, a box 30 wide gives kx = 0.75. Each corner is then 15 wide and the
    // middle column has no width left.
    float kx = (left + right) > size.width && left + right > 0 ? size.width / (left + right) : 1.0f;
    float ky = (top + bottom) > size.height && top + bottom > 0 ? size.height / (top + bottom) : 1.0f;
    // Columns and rows in node space (y up: the top row is the highest).
    float xs[4] = {0, left * kx, size.width - right * kx, size.width};
    float ys[4] = {size.height, size.height - top * ky, bottom * ky, 0};
    // The fractions come from the unshrunk insets, so a shrunken corner still shows its whole
    // picture. Edges of 20 in a width of 100 give 0, 0.2, 0.8 and 1.
    float ss[4] = {0, left / ps.width, (ps.width - right) / ps.width, 1};
    float ts[4] = {0, top / ps.height, (ps.height - bottom) / ps.height, 1};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            Rect dest(xs[col], ys[row + 1], xs[col + 1] - xs[col], ys[row] - ys[row + 1]);
            // Columns or rows squeezed to nothing are passed over.
            if (dest.size.width <= 0 || dest.size.height <= 0) continue;
            drawPart(picture, toWorld, dest, ss[col], ts[row], ss[col + 1], ts[row + 1], tint, opacity);
        }
    }
}

// Draws the part of the sprite's picture that the percentage uncovers. The box comes from the
// timer's content size; picture and colour come from the sprite inside it, and the opacities of
// both are multiplied.
void SdlRenderer::drawProgress(Node* node, const AffineTransform& toWorld, uint8_t opacity) {
    auto* timer = static_cast<ProgressTimer*>(node);
    Sprite* sprite = timer->getSprite();
    if (!sprite || !sprite->getTexture()) return;
    Picture picture;
    picture.texture = textureOf(sprite->getTexture(), &picture.serial);
    if (!picture.texture) return;
    picture.rect = sprite->getTextureRect();
    picture.rotated = sprite->isTextureRectRotated();

    const Size& size = timer->getContentSize();
    float alpha = timer->getPercentage() / 100.0f;
    float x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    if (timer->getType() == ProgressTimer::Type::Bar) {
        // Along each axis the bar shows (1 - rate) + rate * percentage of the picture, growing
        // from the midpoint: midpoint (0, y) with rate (1, 0) fills from the left edge.
        Vec2 mid(std::clamp(timer->getMidpoint().x, 0.0f, 1.0f),
                 std::clamp(timer->getMidpoint().y, 0.0f, 1.0f));
        Vec2 rate(std::clamp(timer->getBarChangeRate().x, 0.0f, 1.0f),
                  std::clamp(timer->getBarChangeRate().y, 0.0f, 1.0f));
        // At 30 percent with rate (1, 0), fx is 0.3 and fy 1. Midpoint x 0 then shows 0 to 0.3,
        // and midpoint x 0.5 shows 0.35 to 0.65.
        float fx = (1 - rate.x) + rate.x * alpha, fy = (1 - rate.y) + rate.y * alpha;
        x0 = mid.x * (1 - fx);
        x1 = x0 + fx;
        y0 = mid.y * (1 - fy);
        y1 = y0 + fy;
    } else if (alpha <= 0) {
        return;  // the radial kind is not used by the game: drawn whole unless empty
    }
    Rect dest(x0 * size.width, y0 * size.height, (x1 - x0) * size.width, (y1 - y0) * size.height);
    // y0 and y1 count from the bottom while drawPart() wants t from the top, hence 1 - y1 and 1 -
    // y0. Cutting picture and box alike uncovers the picture without squeezing it.
    drawPart(picture, toWorld, dest, x0, 1 - y1, x1, 1 - y0, sprite->getColor(),
             mul(opacity, sprite->getOpacity()));
}

// --- Text ---

const SdlRenderer::TextEntry* SdlRenderer::textTexture(const TextStyle& style, const Size& box, float scale) {
    // Finds or makes the picture of a text at a given scale. The entry stays owned by _texts and
    // lives until sweepTexts() drops it. Returns null without a text renderer or when drawing
    // fails, and a failure is tried again at the next call.
    if (!_text) return nullptr;
    // The key holds the text and the numbers that shape its layout. The colour is not in it,
    // because callers apply it as a tint; recolouring a text reuses its picture. Any new style
    // field that affects the pixels must be added.
    std::string key = style.text;
    key += '\x1f';
    char extra[160];
    std::snprintf(extra, sizeof extra, "%g|%g|%g|%d|%d|%g|%g|%g", style.fontSize, style.dimensions.width,
                  style.dimensions.height, static_cast<int>(style.hAlign), static_cast<int>(style.vAlign),
                  box.width, box.height, scale);
    key += extra;
    auto found = _texts.find(key);
    if (found != _texts.end()) {
        found->second.lastFrame = _frame;
        return &found->second;
    }
    SDL_Surface* pixels = _text->render(style, box, scale);
    if (!pixels) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(_renderer, pixels);
    SDL_FreeSurface(pixels);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    TextEntry& entry = _texts[key];
    entry = TextEntry{texture, _nextSerial++, _frame};
    return &entry;
}

void SdlRenderer::drawText(const TextStyle& style, const AffineTransform& toWorld, const Rect& dest,
                           const Color3B& tint, uint8_t opacity) {
    if (style.text.empty() || dest.size.width <= 0 || dest.size.height <= 0) return;
    // Drawn as large as it will show on screen, in quarter steps (a zooming label does not make
    // a new picture every frame).
    float nodeScale = std::max(length(toWorld.a, toWorld.b), length(toWorld.c, toWorld.d));
    // Example: a screen scale of 1.5 and a node scale of 1.1 make 1.65, which rounds to 1.75. The
    // limits keep the picture between a quarter and four times the nominal size.
    float scale = std::clamp(std::round(std::max(_scaleX, _scaleY) * nodeScale * 4) / 4, 0.25f, 4.0f);
    const TextEntry* entry = textTexture(style, dest.size, scale);
    if (!entry) return;
    Picture picture;
    picture.texture = entry->texture;
    picture.serial = entry->serial;
    int tw = 1, th = 1;
    SDL_QueryTexture(picture.texture, nullptr, nullptr, &tw, &th);
    // The whole picture is stretched over dest, so the scale it was made at affects sharpness, not
    // size.
    picture.rect = Rect(0, 0, static_cast<float>(tw), static_cast<float>(th));
    Color3B color(mul(style.color.r, tint.r), mul(style.color.g, tint.g), mul(style.color.b, tint.b));
    drawPart(picture, toWorld, dest, 0, 0, 1, 1, color, mul(style.color.a, opacity));
}

void SdlRenderer::drawEditBox(Node* node, const AffineTransform& toWorld, uint8_t opacity) {
    auto* box = static_cast<ui::EditBox*>(node);
    const Size& size = box->getContentSize();
    TextStyle style;
    style.vAlign = TextVAlignment::Center;
    style.hAlign = TextHAlignment::Left;
    if (!box->getText().empty()) {
        style.text = box->getText();
        // One star per character as utf8::length counts them, so a multi-byte letter does not show
        // as several.
        if (box->getInputFlag() == ui::EditBox::InputFlag::PASSWORD)
            style.text = std::string(utf8::length(style.text), '*');
        style.fontSize = box->getFontSize();
        style.color = box->getFontColor();
    } else {
        // While editing, an empty box shows just the cursor and not its placeholder.
        style.text = box->isEditing() ? "" : box->getPlaceHolder();
        style.fontSize = box->getFontSize();
        style.color = box->getPlaceholderFontColor();
    }
    if (box->isEditing()) {
        // Added after the masking, so that the cursor does not turn into a star.
        style.text += "|";
        style.color = box->getFontColor();
    }
    const float padding = 10;
    drawText(style, toWorld, Rect(padding, 0, size.width - 2 * padding, size.height), node->getColor(),
             opacity);
}

void SdlRenderer::sweepTexts() {
    // Texts unseen for two seconds are let go.
    for (auto it = _texts.begin(); it != _texts.end();) {
        // The texture is destroyed before its entry, the only holder of the pointer, is erased. A
        // text last used in frame 10 goes in frame 131.
        if (_frame - it->second.lastFrame > 120) {
            SDL_DestroyTexture(it->second.texture);
            it = _texts.erase(it);
        } else {
            ++it;
        }
    }
}

// --- Screen pixels ---

void SdlRenderer::fillScreenRect(float x, float y, float w, float h, uint8_t r, uint8_t g, uint8_t b,
                                 uint8_t a) {
    // Coordinates are output pixels from the top-left corner, with no node transform or design
    // scaling applied.
    Command c;
    c.kind = Command::Kind::Fill;
    c.dst[0] = x;
    c.dst[1] = y;
    c.dst[2] = w;
    c.dst[3] = h;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    submit(c);
}

// Takes output pixels like fillScreenRect() and centres the text in the box. The picture is cached
// with the node texts, so a text drawn each frame is made once.
void SdlRenderer::drawScreenText(const std::string& text, float fontSize, float x, float y, float w, float h,
                                 uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    TextStyle style;
    style.text = text;
    style.fontSize = fontSize;
    style.hAlign = TextHAlignment::Center;
    style.vAlign = TextVAlignment::Center;
    style.dimensions = Size(w, h);
    const TextEntry* entry = textTexture(style, Size(w, h), 1.0f);
    if (!entry) return;
    Command c;
    // hasSource is not set, so the whole text picture is copied into the box.
    c.kind = Command::Kind::Copy;
    c.texture = entry->texture;
    c.serial = entry->serial;
    c.dst[0] = x;
    c.dst[1] = y;
    c.dst[2] = w;
    c.dst[3] = h;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    submit(c);
}

// Returns a new surface that the caller must free, or null on failure. For a window, commands
// merely listed are not in it yet; compose() has to draw them first.
SDL_Surface* SdlRenderer::readPixels() const {
    int w = 0, h = 0;
    outputSize(w, h);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!out) return nullptr;
    if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out->pixels, out->pitch) != 0) {
        SDL_FreeSurface(out);
        return nullptr;
    }
    return out;
}

bool SdlRenderer::saveScreenshot(const std::string& path, std::string* error) const {
    SDL_Surface* pixels = readPixels();
    // A failed read and a failed write take the same way out, so the surface is freed only if
    // there is one. IMG_SavePNG returns 0 on success.
    if (!pixels || IMG_SavePNG(pixels, path.c_str()) != 0) {
        if (error) *error = "cannot write the screenshot " + path + ": " + SDL_GetError();
        if (pixels) SDL_FreeSurface(pixels);
        return false;
    }
    SDL_FreeSurface(pixels);
    return true;
}

}  // namespace engine::sdl
