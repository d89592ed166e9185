// Plain value types of the engine: points, sizes, rectangles, colours and 2D affine transforms.
// Coordinates are design points: origin bottom left, y up.
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

// The operators compute in plain floats and return new values; only += changes the object it is
// called on.
struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    // Exact comparison with no tolerance: two results of different arithmetic may differ in the
    // last bit and count as unequal, and a NaN coordinate makes a vector unequal even to itself.
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }
    Vec2& operator+=(const Vec2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    float length() const { return std::sqrt(x * x + y * y); }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    static const Vec2 ZERO;
    static const Vec2 ANCHOR_MIDDLE;
};

struct Size {
    float width = 0, height = 0;
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }
    static const Size ZERO;
};

// The origin is the corner with the smallest x and y as long as the size is not negative; nothing
// here normalises a negative one.
struct Rect {
    Vec2 origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}
    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    // Edges included, so a tap exactly on a button's border still counts.
    bool containsPoint(const Vec2& p) const {
        // A rectangle of zero size still contains its origin, one with a negative width or height
        // contains nothing, and a point on an edge shared by two rectangles is in both.
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
    static const Rect ZERO;
};

struct Color3B {
    // Default is white, not black.
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    static const Color3B WHITE;
    static const Color3B BLACK;
    static const Color3B RED;
};

struct Color4B {
    // Default is opaque white; a colour meant to be see-through must set a.
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    static const Color4B WHITE;
    static const Color4B BLACK;
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty
struct AffineTransform {
    // The defaults form the identity. Braced returns below fill these fields by position, so their
    // order must stay as it is.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this after other: (this * other)(p) = this(other(p))
    AffineTransform operator*(const AffineTransform& o) const {
        // The matrix is applied to the columns of o, and its own translation is added last. Scale
        // by 2 times a move by (5, 0) gives tx = 2*5 + 0 = 10, so x = 1 maps to 12, which is 2*(1
        // + 5).
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    AffineTransform inverse() const {
        float det = a * d - b * c;
        // A transform that flattens the plane, such as a zero scale on one axis, has no inverse;
        // the identity comes back, and the caller gets no sign of it.
        if (det == 0) return {};
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The translation is undone through the inverted matrix. With a = 2, d = 4, tx = 10, ty =
        // 8: det = 8, ia = 0.5, id = 0.25, giving a translation of (-5, -2), so (10, 8) returns to
        // (0, 0).
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    // Counter-clockwise angle of the transformed x axis, in radians.
    float angle() const { return std::atan2(b, a); }
    static const AffineTransform IDENTITY;
};

}  // namespace engine
