// Draws the running scene through an SDL renderer: a window's, or a software one on a picture in
// memory (screenshots, tests; no display needed).
//
// The design canvas is stretched over the whole output on each axis (the view's exact fit: a
// 1080 x 2160 output scales 720 x 1280 by 1.5 and 1.6875). Nodes are drawn with the engine's own
// transforms (anchor, position, clockwise rotation, scale), in the engine's draw order, with their
// displayed opacity; hidden subtrees are skipped and clipping nodes (list and page views, clipping
// layouts) cut their children off at their rectangle.
//
// Every picture is one copy with a turn about its centre (SDL's copy with rotation, which every SDL
// renderer does well, the software one included), so a node is drawn with its position, size,
// rotation and mirroring exactly; the one thing left out is a skew, which only a rotated node on a
// window stretched unevenly would have.
//
// What is drawn: sprites (atlas frames, rotated or not, trimmed or not; image files; texture
// rectangles), buttons (their current picture and pressed zoom), image views, layouts' solid
// backgrounds, nine-slice sprites, the bar progress timer, labels, texts and edit boxes. Pictures
// are loaded from the textures' files on first use and kept with the texture.
//
// A window's renderer spends as little as it can on frames that change little, which matters on a
// machine that draws in software (a GL driver without a GPU, as under Xvfb): render() and the
// overlays only list the frame's copies, and present() draws them. A frame whose list is the one
// on screen is not drawn or presented again (until invalidate()); the longest start of the list
// that the previous frame shared, when it covers most of the output (a still background under
// moving parts), is drawn once into a picture of the output's size and copied from then on; and
// when only a small part of the frame changed (the calls that differ, where they were and where
// they are), only that part is drawn again, on a canvas that keeps the frame shown. The pixels are
// the same as when everything is drawn. An offscreen renderer draws at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Types.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace engine {
class Node;
class Texture2D;
namespace ui {
struct WidgetImage;
}
}  // namespace engine

namespace engine::sdl {

class TextRenderer;

class SdlRenderer : public Renderer {
  public:
    // A renderer for a window (accelerated when possible, else software).
    static std::unique_ptr<SdlRenderer> createForWindow(SDL_Window* window, TextRenderer* text,
                                                        std::string* error);
    // A software renderer drawing into a picture of this size in memory.
    static std::unique_ptr<SdlRenderer> createOffscreen(int width, int height, TextRenderer* text,
                                                        std::string* error);
    ~SdlRenderer() override;

    // Clears the output and draws the scene. Does not present: the host may draw over it first.
    void render(Scene* scene, GLView* view) override;

    // Draws what render() and the overlays gave since the last call into the output, unless it is
    // the frame already there; false (and nothing drawn) for such a repeated frame. An offscreen
    // renderer has drawn already: true.
    bool compose();
    // compose(), then shows the frame in the window. False when the frame was a repeat.
    bool present();
    // The next frame is drawn and presented in full even if it repeats the last (the window was
    // exposed or resized, its pixels may be gone).
    void invalidate() { _invalid = true; }
    // Whether the shared start of frames is kept as a picture and only the changed part of a frame
    // is drawn again (on by default; off draws every frame whole).
    void setPrefixCache(bool on);
    uint64_t presentedFrames() const { return _presented; }
    uint64_t repeatedFrames() const { return _repeated; }
    // How many of the frame's copies the last compose() took from the kept picture (0: none).
    size_t copiesFromCache() const { return _fromCache; }
    // How many output pixels the last compose() drew again (the whole output when it drew all).
    size_t pixelsRedrawn() const { return _damaged; }

    SDL_Renderer* sdl() const { return _renderer; }
    // The output's size in pixels.
    void outputSize(int& width, int& height) const;
    // The pixels drawn so far (RGBA), as a new surface the caller frees; null on failure.
    SDL_Surface* readPixels() const;
    // The same, written as a PNG file.
    bool saveScreenshot(const std::string& path, std::string* error) const;

    // Drawing in screen pixels, for the host's own overlays (message box, advertisement).
    void fillScreenRect(float x, float y, float w, float h, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // Text in a screen box (lines wrap at the box's width), centred; colour and alpha applied.
    void drawScreenText(const std::string& text, float fontSize, float x, float y, float w, float h,
                        uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    // Images whose file could not be loaded (each is reported once).
    size_t missingImages() const { return _missing.size(); }

  private:
    struct Picture;
    struct TextEntry {
        SDL_Texture* texture = nullptr;
        uint64_t serial = 0;
        uint64_t lastFrame = 0;
    };
    // One drawing call of a frame. Textures are compared by serial (a texture made later never
    // takes an earlier one's), so a listed frame is never mistaken for one drawn with a texture
    // that has since been freed.
    struct Command {
        enum class Kind : uint8_t { Copy, CopyEx, Fill };
        Kind kind = Kind::Copy;
        SDL_Texture* texture = nullptr;
        uint64_t serial = 0;
        bool hasSource = false, clipped = false;
        int src[4] = {0, 0, 0, 0};    // x, y, w, h
        float dst[4] = {0, 0, 0, 0};  // x, y, w, h
        int clip[4] = {0, 0, 0, 0};   // x, y, w, h
        double angle = 0;             // degrees clockwise, about the centre of dst
        int flip = 0;                 // SDL_RendererFlip
        uint8_t r = 255, g = 255, b = 255, a = 255;
        bool operator==(const Command& o) const;
    };

    SdlRenderer(SDL_Renderer* renderer, SDL_Surface* target, TextRenderer* text);
    void visit(Node* node, const AffineTransform& parentToWorld);
    void drawNode(Node* node, const AffineTransform& toWorld);
    void drawSprite(Node* node, const AffineTransform& toWorld, uint8_t opacity);
    void drawProgress(Node* node, const AffineTransform& toWorld, uint8_t opacity);
    void drawEditBox(Node* node, const AffineTransform& toWorld, uint8_t opacity);
    void drawText(const TextStyle& style, const AffineTransform& toWorld, const Rect& dest,
                  const Color3B& tint, uint8_t opacity);
    const TextEntry* textTexture(const TextStyle& style, const Size& box, float scale);
    void drawImage(const ui::WidgetImage& image, const AffineTransform& toWorld, const Rect& dest,
                   const Color3B& tint, uint8_t opacity);
    void drawNineSlice(const ui::WidgetImage& image, const Rect& insets, const AffineTransform& toWorld,
                       const Size& size, const Color3B& tint, uint8_t opacity);
    void fillRect(const AffineTransform& toWorld, const Rect& rect, const Color3B& color, uint8_t alpha);
    // Draws the part [s0, s1] x [t0, t1] of a picture (0..1 across, from its top-left corner)
    // into the node-space rectangle dest.
    void drawPart(const Picture& picture, const AffineTransform& toWorld, const Rect& dest, float s0,
                  float t0, float s1, float t1, const Color3B& tint, uint8_t opacity);
    SDL_Texture* textureOf(Texture2D* texture, uint64_t* serial);
    Vec2 toScreen(const AffineTransform& toWorld, const Vec2& local) const;
    void sweepTexts();
    void setClip(const SDL_Rect* clip);
    // Draws at once (offscreen) or lists the call for compose().
    void submit(const Command& command);
    void execute(const Command& command);
    // Draws list[from, to) into the current target, only inside within when it is given.
    void replay(const std::vector<Command>& list, size_t from, size_t to, const SDL_Rect* within);
    // The output pixels a call may touch (a pixel more on every side), inside its clip.
    static SDL_Rect bounds(const Command& command);
    bool canvasFor(int width, int height);
    // Whether list[0, count) is worth keeping as a picture: it covers most of the output.
    bool worthKeeping(const std::vector<Command>& list, size_t count) const;
    bool keepPrefix(size_t count);

    SDL_Renderer* _renderer = nullptr;
    SDL_Surface* _target = nullptr;  // the picture of an offscreen renderer (owned)
    TextRenderer* _text = nullptr;
    // Pictures loaded by this renderer remember it through this token; once it is gone they
    // leave their textures to SDL (destroying the renderer frees them all).
    std::shared_ptr<int> _alive;
    std::map<std::string, bool> _missing;
    std::map<std::string, TextEntry> _texts;
    uint64_t _frame = 0;
    std::vector<SDL_Rect> _clips;
    bool _clipOn = false;
    int _clip[4] = {0, 0, 0, 0};
    SDL_Texture* _white = nullptr;  // one white pixel: solid fills are drawn as pictures of it
    uint64_t _whiteSerial = 0;
    uint64_t _nextSerial = 1;

    bool _deferred = false;          // a window's: frames are listed and drawn by compose()
    std::vector<Command> _commands;  // the frame being listed
    std::vector<Command> _shown;     // the frame last drawn into the output
    bool _invalid = true;
    bool _cacheAllowed = true;
    SDL_Texture* _cache = nullptr;  // the kept start of the frames, as drawn
    int _cacheW = 0, _cacheH = 0;
    std::vector<Command> _cached;  // what _cache holds
    size_t _fromCache = 0;
    SDL_Texture* _canvas = nullptr;  // the frame shown, when it was drawn here
    int _canvasW = 0, _canvasH = 0;
    bool _canvasValid = false;
    size_t _damaged = 0;
    uint64_t _presented = 0, _repeated = 0;

    // The current frame's mapping from design points to output pixels.
    float _scaleX = 1, _scaleY = 1, _outputHeight = 1280;
};

}  // namespace engine::sdl
