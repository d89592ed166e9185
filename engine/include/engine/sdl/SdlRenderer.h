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
        uint64_t lastFrame = 0;
    };

    SdlRenderer(SDL_Renderer* renderer, SDL_Surface* target, TextRenderer* text);
    void visit(Node* node, const AffineTransform& parentToWorld);
    void drawNode(Node* node, const AffineTransform& toWorld);
    void drawSprite(Node* node, const AffineTransform& toWorld, uint8_t opacity);
    void drawProgress(Node* node, const AffineTransform& toWorld, uint8_t opacity);
    void drawEditBox(Node* node, const AffineTransform& toWorld, uint8_t opacity);
    void drawText(const TextStyle& style, const AffineTransform& toWorld, const Rect& dest,
                  const Color3B& tint, uint8_t opacity);
    SDL_Texture* textTexture(const TextStyle& style, const Size& box, float scale);
    void drawImage(const ui::WidgetImage& image, const AffineTransform& toWorld, const Rect& dest,
                   const Color3B& tint, uint8_t opacity);
    void drawNineSlice(const ui::WidgetImage& image, const Rect& insets, const AffineTransform& toWorld,
                       const Size& size, const Color3B& tint, uint8_t opacity);
    void fillRect(const AffineTransform& toWorld, const Rect& rect, const Color3B& color, uint8_t alpha);
    // Draws the part [s0, s1] x [t0, t1] of a picture (0..1 across, from its top-left corner)
    // into the node-space rectangle dest.
    void drawPart(const Picture& picture, const AffineTransform& toWorld, const Rect& dest, float s0,
                  float t0, float s1, float t1, const Color3B& tint, uint8_t opacity);
    SDL_Texture* textureOf(Texture2D* texture);
    Vec2 toScreen(const AffineTransform& toWorld, const Vec2& local) const;
    void sweepTexts();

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
    SDL_Texture* _white = nullptr;  // one white pixel: solid fills are drawn as pictures of it

    // The current frame's mapping from design points to output pixels.
    float _scaleX = 1, _scaleY = 1, _outputHeight = 1280;
};

}  // namespace engine::sdl
