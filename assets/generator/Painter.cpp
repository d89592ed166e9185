#include "Painter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string_view>
#include <utility>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;

struct BadItem {
    std::string what;
};

// ---- options ------------------------------------------------------------------------------

Rgba colourOpt(const Item& item, const char* key, Rgba fallback) {
    const std::string* v = item.option(key);
    if (!v) return fallback;
    Rgba c;
    if (!parseColour(*v, c)) throw BadItem{std::string("bad colour ") + key + "=" + *v};
    return c;
}

Rgba hex(const char* text) {
    Rgba c;
    parseColour(text, c);
    return c;
}

std::vector<float> numbersOpt(const Item& item, const char* key) {
    std::vector<float> out;
    const std::string* v = item.option(key);
    if (!v) return out;
    std::istringstream in(*v);
    for (std::string part; std::getline(in, part, ',');) {
        try {
            size_t used = 0;
            out.push_back(std::stof(part, &used));
            if (used != part.size()) throw BadItem{};
        } catch (...) {
            throw BadItem{std::string("bad number list ") + key + "=" + *v};
        }
    }
    return out;
}

float numberOpt(const Item& item, const char* key, float fallback) {
    std::vector<float> v = numbersOpt(item, key);
    if (v.empty()) return fallback;
    if (v.size() != 1) throw BadItem{std::string("expected one number for ") + key};
    return v[0];
}

std::string textOpt(const Item& item, const char* key, const std::string& fallback = "") {
    const std::string* v = item.option(key);
    return v ? *v : fallback;
}

// A box in canvas coordinates (y down).
struct Box {
    float x0, y0, x1, y1;
    float w() const { return x1 - x0; }
    float h() const { return y1 - y0; }
    float cx() const { return (x0 + x1) / 2; }
    float cy() const { return (y0 + y1) / 2; }
    Box inset(float d) const { return {x0 + d, y0 + d, x1 - d, y1 - d}; }
};

// rect=x,y,w,h is given from the bottom edge; the whole canvas when absent.
Box rectOpt(const Item& item, const Canvas& c, float inset = 0) {
    std::vector<float> r = numbersOpt(item, "rect");
    if (r.empty()) return {inset, inset, c.width() - inset, c.height() - inset};
    if (r.size() != 4) throw BadItem{"rect needs x,y,w,h"};
    float top = c.height() - (r[1] + r[3]);
    return {r[0] + inset, top + inset, r[0] + r[2] - inset, top + r[3] - inset};
}

// ---- shapes -------------------------------------------------------------------------------

void disc(Canvas& c, Vec centre, float r, Rgba col) {
    c.fill(
        centre.x - r, centre.y - r, centre.x + r, centre.y + r, [=](Vec p) { return sdCircle(p, centre, r); },
        col);
}

void ringShape(Canvas& c, Vec centre, float r, float halfWidth, Rgba col) {
    float o = r + halfWidth;
    c.fill(
        centre.x - o, centre.y - o, centre.x + o, centre.y + o,
        [=](Vec p) { return std::fabs(sdCircle(p, centre, r)) - halfWidth; }, col);
}

void roundRect(Canvas& c, Box b, float radius, Rgba col) {
    c.fill(
        b.x0, b.y0, b.x1, b.y1, [=](Vec p) { return sdRoundRect(p, b.x0, b.y0, b.x1, b.y1, radius); }, col);
}

void roundRectGradient(Canvas& c, Box b, float radius, Rgba top, Rgba bottom) {
    c.fill(
        b.x0, b.y0, b.x1, b.y1, [=](Vec p) { return sdRoundRect(p, b.x0, b.y0, b.x1, b.y1, radius); },
        [=](Vec p) { return mix(top, bottom, std::clamp((p.y - b.y0) / std::max(1.f, b.h()), 0.f, 1.f)); });
}

void roundRectBorder(Canvas& c, Box b, float radius, float width, Rgba col) {
    float hw = width / 2;
    c.fill(
        b.x0, b.y0, b.x1, b.y1,
        [=](Vec p) {
            return std::fabs(sdRoundRect(p, b.x0 + hw, b.y0 + hw, b.x1 - hw, b.y1 - hw, radius - hw)) - hw;
        },
        col);
}

// A plate: a rim `inset` pixels wide round a solid face.
void rimmed(Canvas& c, Box b, float radius, Rgba rim, float inset, Rgba face) {
    roundRect(c, b, radius, rim);
    roundRect(c, b.inset(inset), radius - inset, face);
}

// A plate: a rim `inset` pixels wide round a face graded from `top` to `bottom`.
void rimmedGradient(Canvas& c, Box b, float radius, Rgba rim, float inset, Rgba top, Rgba bottom) {
    roundRect(c, b, radius, rim);
    roundRectGradient(c, b.inset(inset), radius - inset, top, bottom);
}

// Paints the rows [y0, y1) edge to edge, row y in `rowColour(y)`.
template <class RowColour>
void fillRows(Canvas& c, int y0, int y1, RowColour rowColour) {
    for (int y = y0; y < y1; ++y) {
        Rgba row = rowColour(y);
        for (int x = 0; x < c.width(); ++x) c.blend(x, y, row, 1);
    }
}

// The smallest box holding every point.
Box bounds(const std::vector<Vec>& pts) {
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (Vec p : pts) {
        b.x0 = std::min(b.x0, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x);
        b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

void polygon(Canvas& c, const std::vector<Vec>& pts, Rgba col) {
    Box b = bounds(pts);
    c.fill(
        b.x0, b.y0, b.x1, b.y1, [&](Vec p) { return sdPolygon(p, pts); }, col);
}

// The polygon in `col` with a border `width` pixels wide round it in `line`.
void polygonOutlined(Canvas& c, const std::vector<Vec>& pts, Rgba col, Rgba line, float width) {
    Box b = bounds(pts);
    c.fill(
        b.x0 - width, b.y0 - width, b.x1 + width, b.y1 + width,
        [&](Vec p) { return sdPolygon(p, pts) - width; }, line);
    polygon(c, pts, col);
}

void segment(Canvas& c, Vec a, Vec b, float halfWidth, Rgba col) {
    float x0 = std::min(a.x, b.x) - halfWidth, x1 = std::max(a.x, b.x) + halfWidth;
    float y0 = std::min(a.y, b.y) - halfWidth, y1 = std::max(a.y, b.y) + halfWidth;
    c.fill(
        x0, y0, x1, y1, [=](Vec p) { return sdSegment(p, a, b, halfWidth); }, col);
}

// An arc of a circle from angle a0 to a1 (radians, 0 = right, growing clockwise on screen).
void arc(Canvas& c, Vec centre, float r, float a0, float a1, float halfWidth, Rgba col) {
    float o = r + halfWidth;
    Vec e0{centre.x + r * std::cos(a0), centre.y + r * std::sin(a0)};
    Vec e1{centre.x + r * std::cos(a1), centre.y + r * std::sin(a1)};
    c.fill(
        centre.x - o, centre.y - o, centre.x + o, centre.y + o,
        [=](Vec p) {
            float ang = std::atan2(p.y - centre.y, p.x - centre.x);
            float mid = (a0 + a1) / 2, half = (a1 - a0) / 2;
            float d = std::remainder(ang - mid, 2 * kPi);
            if (std::fabs(d) <= half) return std::fabs(sdCircle(p, centre, r)) - halfWidth;
            return std::min(sdCircle(p, e0, halfWidth), sdCircle(p, e1, halfWidth));
        },
        col);
}

// A soft light round a centre, brightest there; with `rays`, in twelve beams; with `halo`, a ring
// whose inner half of the radius stays clear, so that what stands in the middle keeps its colours.
void radialGlow(Canvas& c, Vec centre, float r, Rgba col, bool rays, bool halo = false) {
    c.fill(
        centre.x - r, centre.y - r, centre.x + r, centre.y + r, [=](Vec p) { return sdCircle(p, centre, r); },
        [=](Vec p) {
            float d = std::hypot(p.x - centre.x, p.y - centre.y) / r;
            float k = std::max(0.f, 1 - d);
            float a = k * k;
            if (halo) {
                float in = std::clamp((d - 0.5f) / 0.12f, 0.f, 1.f),
                      out = std::clamp((1 - d) / 0.38f, 0.f, 1.f);
                a = std::min(in, out * out);
            }
            if (rays) {
                float ang = std::atan2(p.y - centre.y, p.x - centre.x);
                float ray = 0.5f + 0.5f * std::cos(12 * ang);
                a = a * (0.35f + 0.65f * ray * ray) + 0.35f * std::pow(k, 6.f);
            }
            return withAlpha(col, col.a * std::min(1.f, a));
        });
}

std::vector<Vec> star(Vec centre, float outer, float inner, int points, float turn = -kPi / 2) {
    std::vector<Vec> pts;
    for (int i = 0; i < points * 2; ++i) {
        float r = i % 2 ? inner : outer;
        float a = turn + i * kPi / points;
        pts.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    return pts;
}

// ---- icons --------------------------------------------------------------------------------

void coinIcon(Canvas& c, Vec ctr, float r) {
    disc(c, ctr, r, hex("8a5a08"));
    disc(c, ctr, r * 0.9f, hex("e8b020"));
    disc(c, {ctr.x - r * 0.06f, ctr.y - r * 0.06f}, r * 0.72f, hex("ffd24a"));
    ringShape(c, ctr, r * 0.72f, std::max(0.8f, r * 0.04f), hex("b8860b"));
    // An embossed four-pointed star, and a highlight.
    polygon(c, star(ctr, r * 0.45f, r * 0.14f, 4), hex("c8901a"));
    c.fill(
        ctr.x - r, ctr.y - r, ctr.x + r, ctr.y,
        [=](Vec p) {
            return sdEllipse(p, {ctr.x - r * 0.32f, ctr.y - r * 0.45f}, r * 0.28f, r * 0.13f);
        },
        hex("fff4c0c0"));
}

void gemIcon(Canvas& c, Vec ctr, float r) {
    float top = ctr.y - r * 0.62f, mid = ctr.y - r * 0.18f, bottom = ctr.y + r * 0.8f;
    std::vector<Vec> outline = {{ctr.x - r * 0.55f, top},
                                {ctr.x + r * 0.55f, top},
                                {ctr.x + r * 0.95f, mid},
                                {ctr.x, bottom},
                                {ctr.x - r * 0.95f, mid}};
    polygonOutlined(c, outline, hex("d030d0"), hex("4a0a4a"), std::max(1.f, r * 0.06f));
    polygon(c,
            {{ctr.x - r * 0.55f, top},
             {ctr.x + r * 0.55f, top},
             {ctr.x + r * 0.3f, mid},
             {ctr.x - r * 0.3f, mid}},
            hex("ff9cff"));
    polygon(c, {{ctr.x - r * 0.3f, mid}, {ctr.x + r * 0.3f, mid}, {ctr.x, bottom}}, hex("f060f0"));
    polygon(c, {{ctr.x + r * 0.55f, top}, {ctr.x + r * 0.95f, mid}, {ctr.x + r * 0.3f, mid}}, hex("b020b0"));
    polygon(c, {{ctr.x - r * 0.55f, top}, {ctr.x - r * 0.95f, mid}, {ctr.x - r * 0.3f, mid}}, hex("ffc0ff"));
}

void energyIcon(Canvas& c, Vec ctr, float r) {
    std::vector<Vec> bolt = {{ctr.x + r * 0.25f, ctr.y - r * 0.95f}, {ctr.x - r * 0.55f, ctr.y + r * 0.12f},
                             {ctr.x - r * 0.05f, ctr.y + r * 0.12f}, {ctr.x - r * 0.3f, ctr.y + r * 0.95f},
                             {ctr.x + r * 0.58f, ctr.y - r * 0.18f}, {ctr.x + r * 0.06f, ctr.y - r * 0.18f}};
    polygonOutlined(c, bolt, hex("7cf05a"), hex("14400e"), std::max(1.f, r * 0.08f));
}

void plusIcon(Canvas& c, Vec ctr, float r) {
    disc(c, ctr, r, hex("1e6a2a"));
    disc(c, ctr, r * 0.86f, hex("48c05a"));
    segment(c, {ctr.x - r * 0.5f, ctr.y}, {ctr.x + r * 0.5f, ctr.y}, r * 0.14f, hex("ffffff"));
    segment(c, {ctr.x, ctr.y - r * 0.5f}, {ctr.x, ctr.y + r * 0.5f}, r * 0.14f, hex("ffffff"));
}

void checkIcon(Canvas& c, Vec ctr, float r) {
    Vec a{ctr.x - r * 0.6f, ctr.y}, b{ctr.x - r * 0.15f, ctr.y + r * 0.48f},
        d{ctr.x + r * 0.7f, ctr.y - r * 0.55f};
    segment(c, a, b, r * 0.2f, hex("0a3010"));
    segment(c, b, d, r * 0.2f, hex("0a3010"));
    segment(c, a, b, r * 0.13f, hex("60ff70"));
    segment(c, b, d, r * 0.13f, hex("60ff70"));
}

void lockIcon(Canvas& c, Vec ctr, float s, Rgba col) {
    arc(c, {ctr.x, ctr.y - s * 0.12f}, s * 0.2f, -kPi, 0, s * 0.05f, col);
    segment(c, {ctr.x - s * 0.2f, ctr.y - s * 0.12f}, {ctr.x - s * 0.2f, ctr.y}, s * 0.05f, col);
    segment(c, {ctr.x + s * 0.2f, ctr.y - s * 0.12f}, {ctr.x + s * 0.2f, ctr.y}, s * 0.05f, col);
    roundRect(c, {ctr.x - s * 0.3f, ctr.y - s * 0.02f, ctr.x + s * 0.3f, ctr.y + s * 0.36f}, s * 0.06f, col);
    disc(c, {ctr.x, ctr.y + s * 0.13f}, s * 0.055f, hex("202020"));
    segment(c, {ctr.x, ctr.y + s * 0.13f}, {ctr.x, ctr.y + s * 0.25f}, s * 0.025f, hex("202020"));
}

// The prize wheel: `segments` coloured segments, the first centred at the top.
void prizeWheel(Canvas& c, Vec ctr, float r, int segments) {
    const Rgba palette[] = {hex("e84a3a"), hex("f0c030"), hex("3a8ae8"), hex("4ac060")};
    disc(c, ctr, r, hex("7a4a10"));
    float inner = r * 0.93f;
    c.fill(
        ctr.x - inner, ctr.y - inner, ctr.x + inner, ctr.y + inner,
        [=](Vec p) { return sdCircle(p, ctr, inner); },
        [=](Vec p) {
            // Segment i is centred on i steps clockwise from the top.
            float ang = std::atan2(p.x - ctr.x, -(p.y - ctr.y));
            float step = 2 * kPi / segments;
            int i = static_cast<int>(std::floor((ang + step / 2) / step + segments)) % segments;
            return palette[i % 4];
        });
    for (int i = 0; i < segments; ++i) {
        float a = (i + 0.5f) * 2 * kPi / segments - kPi / 2;
        segment(c, ctr, {ctr.x + inner * std::cos(a), ctr.y + inner * std::sin(a)}, std::max(1.f, r * 0.012f),
                hex("fff8e0"));
    }
    disc(c, ctr, r * 0.12f, hex("f0d060"));
    ringShape(c, ctr, r * 0.12f, std::max(1.f, r * 0.02f), hex("7a4a10"));
}

// ---- knives -------------------------------------------------------------------------------

// A knife laid along the axis from the end of its handle (`butt`) to its point: u runs along the
// axis from the butt, v across it, both in pixels.
struct Knife {
    Vec butt, dir, perp;
    float L;   // butt to point
    float W;   // the guard's length across the axis
    float uG;  // the guard's place along the axis
    float uB;  // the blade's base
    float bw;  // the blade's half width
    float hw;  // the handle's half width
    const std::string& style;
    Rgba blade, handle;

    Vec at(float u, float v) const {
        return Vec{butt.x + dir.x * u + perp.x * v, butt.y + dir.y * u + perp.y * v};
    }
    Vec local(Vec p) const {
        float px = p.x - butt.x, py = p.y - butt.y;
        return Vec{px * dir.x + py * dir.y, px * perp.x + py * perp.y};
    }
};

// `width` is the guard's length across the axis, `guardAt` the guard's place as a fraction of the
// length.
Knife knifeAlong(Vec butt, Vec point, float width, float guardAt, const std::string& style, Rgba blade,
                 Rgba handle) {
    float dx = point.x - butt.x, dy = point.y - butt.y;
    float L = std::hypot(dx, dy);
    Vec dir{dx / L, dy / L};
    const float W = width, uG = L * guardAt;
    return {
        .butt = butt,
        .dir = dir,
        .perp = {-dir.y, dir.x},
        .L = L,
        .W = W,
        .uG = uG,
        .uB = uG + W * 0.1f,
        .bw = W * (style == "cleaver" ? 0.45f : 0.27f),
        .hw = W * 0.17f,
        .style = style,
        .blade = blade,
        .handle = handle,
    };
}

// The blade outlines in (u, v), point at u = L.

std::vector<Vec> cleaverBlade(const Knife& k) {
    const float L = k.L, uB = k.uB, bw = k.bw;
    return {{uB, -bw}, {L * 0.97f, -bw}, {L, -bw * 0.6f}, {L, bw * 0.9f}, {L * 0.96f, bw}, {uB, bw}};
}

std::vector<Vec> ninjaBlade(const Knife& k) {
    const float L = k.L, uB = k.uB, bw = k.bw;
    return {{uB, -bw * 0.35f},
            {uB + (L - uB) * 0.45f, -bw * 1.05f},
            {L, 0},
            {uB + (L - uB) * 0.45f, bw * 1.05f},
            {uB, bw * 0.35f}};
}

// A sharpened stick, as wide as the handle it grows from.
std::vector<Vec> stickBlade(const Knife& k) {
    const float L = k.L, uG = k.uG, W = k.W, hw = k.hw;
    return {{uG - W * 0.05f, -hw * 1.1f},
            {L * 0.78f, -hw * 0.9f},
            {L, 0},
            {L * 0.78f, hw * 0.9f},
            {uG - W * 0.05f, hw * 1.1f}};
}

std::vector<Vec> zigzagBlade(const Knife& k) {
    const float L = k.L, uB = k.uB, bw = k.bw;
    const int teeth = 6;
    auto toothAt = [&](int t) { return uB + (L * 0.82f - uB) * (t + 0.5f) / teeth; };
    std::vector<Vec> pts = {{uB, -bw}};
    for (int t = 0; t < teeth; ++t) pts.push_back({toothAt(t), -bw * (t % 2 ? 1.0f : 0.55f)});
    pts.insert(pts.end(), {{L * 0.82f, -bw * 0.8f}, {L, 0}, {L * 0.82f, bw * 0.8f}});
    for (int t = teeth - 1; t >= 0; --t) pts.push_back({toothAt(t), bw * (t % 2 ? 0.55f : 1.0f)});
    pts.push_back({uB, bw});
    return pts;
}

std::vector<Vec> beeBlade(const Knife& k) {
    const float L = k.L, uB = k.uB, bw = k.bw;
    return {{uB, -bw}, {L * 0.7f, -bw * 0.9f}, {L * 0.88f, -bw * 0.3f},
            {L, 0},    {L * 0.88f, bw * 0.3f}, {L * 0.7f, bw * 0.9f},
            {uB, bw}};
}

// A drop-point blade: straight spine on +v, a curved edge on -v meeting it at the point; the
// military knife has serrations along its spine.
std::vector<Vec> dropPointBlade(const Knife& k) {
    const float L = k.L, uB = k.uB, bw = k.bw;
    std::vector<Vec> pts = {{uB, -bw}, {uB + (L - uB) * 0.55f, -bw}};
    for (int i = 1; i <= 6; ++i) {
        float t = i / 6.f;
        pts.push_back({uB + (L - uB) * (0.55f + 0.45f * t), -bw * (1 - t * t) + bw * 0.55f * t * t});
    }
    if (k.style == "military") {
        for (int i = 0; i < 5; ++i) {
            float u = L * 0.72f - i * (L * 0.05f);
            pts.insert(pts.end(), {{u, bw}, {u - L * 0.025f, bw * 0.78f}});
        }
    }
    pts.insert(pts.end(), {{uB + (L - uB) * 0.8f, bw}, {uB, bw}});
    return pts;
}

// The blade's outline in canvas coordinates.
std::vector<Vec> bladeOutline(const Knife& k) {
    std::vector<Vec> local;
    if (k.style == "cleaver")
        local = cleaverBlade(k);
    else if (k.style == "ninja")
        local = ninjaBlade(k);
    else if (k.style == "stick")
        local = stickBlade(k);
    else if (k.style == "zigzag")
        local = zigzagBlade(k);
    else if (k.style == "bee")
        local = beeBlade(k);
    else
        local = dropPointBlade(k);
    std::vector<Vec> pts;
    for (Vec q : local) pts.push_back(k.at(q.x, q.y));
    return pts;
}

// The blade's colour at p, following the picture: stripes, camouflage, facets.
Rgba bladeColour(const Knife& k, Vec p) {
    const std::string& style = k.style;
    Vec q = k.local(p);
    float across = std::clamp((q.y + k.bw) / (2 * k.bw), 0.f, 1.f);
    Rgba base = mix(shade(k.blade, 1.25f), shade(k.blade, 0.78f), across);
    if (style == "bee") {
        int band = static_cast<int>(std::floor((q.x - k.uB) / (k.W * 0.32f)));
        if (band % 2) base = shade(k.handle, 1.1f);
    } else if (style == "camo") {
        float n = std::sin(p.x * 0.35f) + std::sin(p.y * 0.21f + p.x * 0.1f) + std::sin((p.x - p.y) * 0.17f);
        base = n > 0.8f ? shade(k.blade, 0.7f) : (n < -0.6f ? hex("8a7a4a") : k.blade);
    } else if (style == "ice") {
        float f = std::fmod(std::fabs(q.x * 0.09f + q.y * 0.13f), 1.f);
        base = withAlpha(mix(base, hex("ffffff"), f > 0.85f ? 0.6f : 0.f), 0.88f);
    } else if (style == "fishbone") {
        float rib = std::fmod(std::fabs(q.x - k.uB), k.W * 0.28f);
        if (rib < k.W * 0.06f) base = shade(k.blade, 0.72f);
    } else if (style == "effe") {
        base = mix(shade(k.blade, 1.3f), shade(k.handle, 1.2f),
                   std::clamp((q.x - k.uB) / (k.L - k.uB), 0.f, 1.f));
    }
    return base;
}

// The handle's colour at p: rounded by shading across, then wrapped, banded or mottled.
Rgba handleColour(const Knife& k, Vec p) {
    const std::string& style = k.style;
    Vec q = k.local(p);
    Rgba base =
        mix(shade(k.handle, 1.2f), shade(k.handle, 0.75f), std::clamp((q.y + k.hw) / (2 * k.hw), 0.f, 1.f));
    if (style == "ninja" || style == "stick") {
        // Cord wrapping.
        float w = std::fmod(std::fabs(q.x + q.y * 0.8f), k.W * 0.22f);
        if (w < k.W * 0.07f) base = shade(base, 0.6f);
    } else if (style == "camo") {
        float n = std::sin(p.x * 0.5f) + std::sin(p.y * 0.3f + p.x * 0.2f);
        base = n > 0.5f ? shade(k.handle, 0.6f) : (n < -0.7f ? hex("8a7a4a") : k.handle);
    } else if (style == "bee") {
        int band = static_cast<int>(std::floor(q.x / (k.W * 0.3f)));
        base = band % 2 ? hex("f0c020") : hex("202020");
    } else if (style == "military") {
        float w = std::fmod(std::fabs(q.x), k.W * 0.16f);
        if (w < k.W * 0.05f) base = shade(base, 0.7f);
    }
    return base;
}

// The fuller along the blade, rivets on the handle, the cleaver's hole.
void knifeDetails(Canvas& c, const Knife& k) {
    const std::string& style = k.style;
    const float L = k.L, W = k.W, uB = k.uB, bw = k.bw;
    if (style == "cleaver") {
        disc(c, k.at(L * 0.88f, bw * 0.55f), W * 0.09f, hex("141414"));
    } else if (style != "stick" && style != "bee" && style != "zigzag") {
        segment(c, k.at(uB + W * 0.1f, bw * 0.35f), k.at(uB + (L - uB) * 0.65f, bw * 0.35f),
                std::max(0.7f, W * 0.025f), shade(k.blade, 0.62f));
    }
    if (style == "basic" || style == "military" || style == "camo" || style == "cleaver") {
        for (int i = 1; i <= 2; ++i)
            disc(c, k.at(L * 0.06f + (k.uG - L * 0.06f) * i / 3.f, 0), W * 0.05f, hex("e0d0a0"));
    }
}

// A knife from the end of its handle (`butt`) to its point; `width` is the guard's length across
// the axis and `guardAt` the guard's place as a fraction of the length.
void knife(Canvas& c, Vec butt, Vec point, float width, float guardAt, const std::string& style, Rgba blade,
           Rgba handle) {
    const Knife k = knifeAlong(butt, point, width, guardAt, style, blade, handle);
    const float L = k.L, W = k.W;
    const std::vector<Vec> bladePts = bladeOutline(k);

    if (style == "effe") {
        // A soft glow behind the blade.
        radialGlow(c, k.at((k.uB + L) / 2, 0), (L - k.uB) * 0.7f, withAlpha(shade(blade, 1.3f), 0.55f),
                   false);
    }

    // An outline round every part, then the parts over it.
    auto handleSdf = [&](Vec p) { return sdSegment(p, k.at(L * 0.06f, 0), k.at(k.uG, 0), k.hw); };
    auto pommelSdf = [&](Vec p) { return sdCircle(p, k.at(L * 0.045f, 0), W * 0.21f); };
    auto guardSdf = [&](Vec p) {
        return sdSegment(p, k.at(k.uG, -W * 0.43f), k.at(k.uG, W * 0.43f), W * 0.08f);
    };
    auto bladeSdf = [&](Vec p) { return sdPolygon(p, bladePts); };
    bool hasGuard = style != "stick" && style != "ninja";
    float x0 = 0, y0 = 0, x1 = static_cast<float>(c.width()), y1 = static_cast<float>(c.height());
    c.fill(
        x0, y0, x1, y1,
        [&](Vec p) {
            float d = std::min(handleSdf(p), pommelSdf(p));
            if (hasGuard) d = std::min(d, guardSdf(p));
            d = std::min(d, bladeSdf(p));
            return d - 1.6f;
        },
        hex("141414"));

    c.fill(x0, y0, x1, y1, handleSdf, [&](Vec p) { return handleColour(k, p); });
    if (style == "ninja") {
        Vec pc = k.at(L * 0.045f, 0);
        c.fill(
            x0, y0, x1, y1, [&](Vec p) { return std::fabs(sdCircle(p, pc, W * 0.16f)) - W * 0.055f; },
            shade(blade, 0.9f));
    } else {
        c.fill(x0, y0, x1, y1, pommelSdf, shade(handle, 0.85f));
    }
    if (hasGuard) c.fill(x0, y0, x1, y1, guardSdf, style == "cleaver" ? shade(blade, 0.7f) : hex("c8a040"));
    c.fill(x0, y0, x1, y1, bladeSdf, [&](Vec p) { return bladeColour(k, p); });
    knifeDetails(c, k);
}

// ---- faces --------------------------------------------------------------------------------

// A round face of radius r; `frame` is the emoticon's animation frame (1, 2, ...).
struct Face {
    Vec ctr;
    float r;
    int frame;
    float ex;  // the eyes' distance from the middle
    float ey;  // the eyes' row
    float lw;  // the features' half line width
};

Face faceAt(Vec ctr, float r, int frame) {
    return {ctr, r, frame, r * 0.36f, ctr.y - r * 0.18f, std::max(1.f, r * 0.07f)};
}

const Rgba kFaceInk = hex("2a1a08");

void head(Canvas& c, const Face& f, Rgba skin) {
    disc(c, f.ctr, f.r, hex("3a2a10"));
    disc(c, f.ctr, f.r * 0.93f, skin);
}

void angryFace(Canvas& c, Face f) {
    if (f.frame == 2) f.ctr.x += f.r * 0.06f;  // shaking
    head(c, f, hex("ff7a45"));
    const Vec ctr = f.ctr;
    const float r = f.r, ex = f.ex, ey = f.ey;
    disc(c, {ctr.x - ex, ey + r * 0.05f}, r * 0.11f, kFaceInk);
    disc(c, {ctr.x + ex, ey + r * 0.05f}, r * 0.11f, kFaceInk);
    segment(c, {ctr.x - ex - r * 0.2f, ey - r * 0.22f}, {ctr.x - ex + r * 0.16f, ey - r * 0.08f}, f.lw,
            kFaceInk);
    segment(c, {ctr.x + ex + r * 0.2f, ey - r * 0.22f}, {ctr.x + ex - r * 0.16f, ey - r * 0.08f}, f.lw,
            kFaceInk);
    arc(c, {ctr.x, ctr.y + r * 0.62f}, r * 0.32f, -kPi * 0.8f, -kPi * 0.2f, f.lw, kFaceInk);
    if (f.frame == 2) {
        for (int k = -1; k <= 1; k += 2)
            polygon(c, star({ctr.x + k * r * 0.62f, ctr.y - r * 0.72f}, r * 0.2f, r * 0.07f, 4),
                    hex("ff2020"));
    }
}

void sadFace(Canvas& c, Face f) {
    head(c, f, hex("8fc0ff"));
    const Vec ctr = f.ctr;
    const float r = f.r, ex = f.ex, ey = f.ey;
    arc(c, {ctr.x - ex, ey}, r * 0.13f, kPi * 0.15f, kPi * 0.85f, f.lw, kFaceInk);
    arc(c, {ctr.x + ex, ey}, r * 0.13f, kPi * 0.15f, kPi * 0.85f, f.lw, kFaceInk);
    arc(c, {ctr.x, ctr.y + r * 0.62f}, r * 0.3f, -kPi * 0.8f, -kPi * 0.2f, f.lw, kFaceInk);
    // A tear that runs down a little further each frame.
    Vec tear{ctr.x - ex, ey + r * (0.2f + 0.18f * (f.frame - 1))};
    c.fill(
        tear.x - r, tear.y - r, tear.x + r, tear.y + r,
        [=](Vec p) {
            return std::min(sdCircle(p, tear, r * 0.1f),
                            sdPolygon(p, {{tear.x - r * 0.09f, tear.y - r * 0.03f},
                                          {tear.x, tear.y - r * 0.22f},
                                          {tear.x + r * 0.09f, tear.y - r * 0.03f}}));
        },
        hex("3a8aff"));
}

void wowFace(Canvas& c, Face f) {
    head(c, f, hex("ffd24a"));
    const Vec ctr = f.ctr;
    const float r = f.r, ex = f.ex, ey = f.ey;
    disc(c, {ctr.x - ex, ey}, r * 0.16f, hex("ffffff"));
    disc(c, {ctr.x + ex, ey}, r * 0.16f, hex("ffffff"));
    disc(c, {ctr.x - ex, ey}, r * 0.08f, kFaceInk);
    disc(c, {ctr.x + ex, ey}, r * 0.08f, kFaceInk);
    float mouth = f.frame == 2 ? 0.24f : 0.16f;
    c.fill(
        ctr.x - r, ctr.y, ctr.x + r, ctr.y + r,
        [=](Vec p) {
            return sdEllipse(p, {ctr.x, ctr.y + r * 0.42f}, r * mouth * 0.8f, r * mouth);
        },
        kFaceInk);
}

void smileFace(Canvas& c, Face f) {
    head(c, f, hex("ffd24a"));
    const Vec ctr = f.ctr;
    const float r = f.r, ex = f.ex, ey = f.ey;
    arc(c, {ctr.x - ex, ey + r * 0.05f}, r * 0.13f, -kPi * 0.85f, -kPi * 0.15f, f.lw, kFaceInk);
    if (f.frame == 2)
        segment(c, {ctr.x + ex - r * 0.13f, ey}, {ctr.x + ex + r * 0.13f, ey}, f.lw, kFaceInk);  // a wink
    else
        arc(c, {ctr.x + ex, ey + r * 0.05f}, r * 0.13f, -kPi * 0.85f, -kPi * 0.15f, f.lw, kFaceInk);
    c.fill(
        ctr.x - r, ctr.y, ctr.x + r, ctr.y + r,
        [=](Vec p) {
            float d = sdCircle(p, {ctr.x, ctr.y + r * 0.12f}, r * 0.5f);
            return std::max(d, ctr.y + r * 0.18f - p.y);
        },
        kFaceInk);
    c.fill(
        ctr.x - r, ctr.y, ctr.x + r, ctr.y + r,
        [=](Vec p) {
            return sdEllipse(p, {ctr.x, ctr.y + r * 0.52f}, r * 0.22f, r * 0.08f);
        },
        hex("ff6a6a"));
    disc(c, {ctr.x - r * 0.62f, ctr.y + r * 0.2f}, r * 0.12f, hex("ff8a8a80"));
    disc(c, {ctr.x + r * 0.62f, ctr.y + r * 0.2f}, r * 0.12f, hex("ff8a8a80"));
}

struct Mood {
    std::string_view name;
    void (*draw)(Canvas&, Face);
};

constexpr Mood kMoods[] = {{"angry", angryFace}, {"sad", sadFace}, {"wow", wowFace}, {"smile", smileFace}};

// Null for a mood that has no face.
const Mood* findMood(std::string_view name) {
    for (const Mood& m : kMoods)
        if (m.name == name) return &m;
    return nullptr;
}

// Cluster k (0..5) of a coin pile drawn into the box b; the six clusters together build the
// whole pile.
void coinCluster(Canvas& c, Box b, int k) {
    static const float spots[6][2] = {{34, 30}, {69, 30}, {104, 30}, {51, 60}, {86, 60}, {69, 90}};
    Vec base{b.x0 + spots[k][0] * b.w() / 138, b.y1 - spots[k][1] * b.h() / 120};
    float r = b.w() * 0.16f;
    for (int level = 0; level < 3; ++level) {
        Vec ctr{base.x, base.y - level * r * 0.28f};
        c.fill(
            ctr.x - r - 2, ctr.y - r, ctr.x + r + 2, ctr.y + r,
            [=](Vec p) {
                return sdEllipse(p, {ctr.x, ctr.y + r * 0.12f}, r, r * 0.42f);
            },
            hex("8a5a08"));
        c.fill(
            ctr.x - r - 2, ctr.y - r, ctr.x + r + 2, ctr.y + r,
            [=](Vec p) { return sdEllipse(p, ctr, r * 0.95f, r * 0.38f); }, hex("ffd24a"));
        c.fill(
            ctr.x - r, ctr.y - r, ctr.x + r, ctr.y + r,
            [=](Vec p) { return std::fabs(sdEllipse(p, ctr, r * 0.66f, r * 0.25f)) - 1; }, hex("c8901a"));
    }
}

// ---- icon shapes --------------------------------------------------------------------------

void starIcon(Canvas& c, Vec ctr, float r) {
    polygonOutlined(c, star(ctr, r, r * 0.45f, 5), hex("ffd24a"), hex("6a4a08"), std::max(1.f, r * 0.06f));
}

void alarmIcon(Canvas& c, Vec ctr, float r) {
    disc(c, ctr, r, hex("ffffff"));
    disc(c, ctr, r * 0.85f, hex("e02020"));
    segment(c, {ctr.x, ctr.y - r * 0.5f}, {ctr.x, ctr.y + r * 0.12f}, r * 0.13f, hex("ffffff"));
    disc(c, {ctr.x, ctr.y + r * 0.45f}, r * 0.13f, hex("ffffff"));
}

void knifeIcon(Canvas& c, Vec ctr, float r) {
    knife(c, {ctr.x - r * 0.7f, ctr.y + r * 0.7f}, {ctr.x + r * 0.75f, ctr.y - r * 0.75f}, r * 0.45f, 0.38f,
          "basic", hex("dfe6ee"), hex("8a5a2b"));
}

void wheelIcon(Canvas& c, Vec ctr, float r) {
    prizeWheel(c, ctr, r, 8);
}

void faceIcon(Canvas& c, Vec ctr, float r) {
    smileFace(c, faceAt(ctr, r, 1));
}

// The shapes an icon, a button's icon (shape=) or a pack picture can take.
struct IconShape {
    std::string_view name;
    void (*draw)(Canvas&, Vec centre, float radius);
};

constexpr IconShape kIconShapes[] = {{"coin", coinIcon},  {"gem", gemIcon},     {"energy", energyIcon},
                                     {"plus", plusIcon},  {"check", checkIcon}, {"wheel", wheelIcon},
                                     {"face", faceIcon},  {"star", starIcon},   {"alarm", alarmIcon},
                                     {"knife", knifeIcon}};

void icon(Canvas& c, const std::string& shape, Vec ctr, float r) {
    for (const IconShape& s : kIconShapes) {
        if (s.name == shape) {
            s.draw(c, ctr, r);
            return;
        }
    }
    throw BadItem{"unknown icon shape '" + shape + "'"};
}

// ---- text ---------------------------------------------------------------------------------

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : s) {
        if (ch == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    out.push_back(cur);
    return out;
}

// The code points of a UTF-8 text (malformed bytes become U+FFFD).
std::vector<Uint32> codePoints(const std::string& s) {
    std::vector<Uint32> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        Uint32 cp = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

struct LabelStyle {
    Rgba colour = hex("ffffff");
    Rgba outline = hex("000000c8");
    int maxSize = 40;
    char align = 'c';
    std::vector<char> columnAlign;  // al= as a list: one alignment per column of a line
    std::vector<float> tx;          // from the left; empty: the box centre
    std::vector<float> ty;          // from the bottom; empty: the box centre
    Box box{0, 0, 0, 0};

    // Where a line's columns go: one tx value per column places column k at tx[k], aligned by
    // its al value; otherwise the line is split into equal columns, each centred.
    bool placedColumns(size_t n) const { return n > 1 && tx.size() == n; }
    char alignOf(size_t column) const {
        if (columnAlign.empty()) return align;
        return columnAlign[std::min(column, columnAlign.size() - 1)];
    }
};

constexpr SDL_Color kWhite{255, 255, 255, 255};

// Writes labels and digit glyphs onto one canvas; refuses (BadItem) a character the font lacks.
class TextDrawer {
  public:
    TextDrawer(Fonts& fonts, Canvas& canvas) : fonts_(fonts), c_(canvas) {}

    // Lines split at "\n", columns at "\t"; the largest font size up to st.maxSize that fits.
    void label(const std::string& text, const LabelStyle& st) {
        if (text.empty()) return;
        requireGlyphs(text);
        std::vector<std::string> lines = split(text, '\n');
        const size_t n = lines.size();
        float lineRoom;
        std::vector<float> yc = lineCentres(st, n, lineRoom);
        float x = st.tx.empty() ? st.box.cx() : st.tx[0];
        int size = fitSize(lines, st, roomAcross(st, x, st.align), lineRoom * 0.95f, st.maxSize);
        for (size_t i = 0; i < n; ++i) {
            std::vector<std::string> cols = split(lines[i], '\t');
            // The columns of a line share its baseline, whatever letters each has.
            std::string whole = lines[i];
            std::replace(whole.begin(), whole.end(), '\t', ' ');
            Band band = bandOf(whole, size);
            if (cols.size() == 1) {
                line(cols[0], size, x, yc[i], st.align, band, st);
            } else if (st.placedColumns(cols.size())) {
                for (size_t k = 0; k < cols.size(); ++k)
                    line(cols[k], size, st.tx[k], yc[i], st.alignOf(k), band, st);
            } else {
                float colW = st.box.w() / cols.size();
                for (size_t k = 0; k < cols.size(); ++k)
                    line(cols[k], size, st.box.x0 + colW * (k + 0.5f), yc[i], 'c', band, st);
            }
        }
    }

    // A single glyph in a digit cell: the row's glyphs share a font size and a baseline, so
    // the characters of a number line up; the comma and the point sit on the baseline.
    void glyph(const std::string& text, Rgba colour, Rgba outline) {
        requireGlyphs(text);
        const int W = c_.width(), H = c_.height();
        int size = std::max(6, H);
        Ink zero;
        for (; size > 5; --size) {
            zero = inkOfZero(size);
            if (zero.bottom - zero.top <= H * 0.8f) break;
        }
        int baseline = (H + (zero.bottom - zero.top)) / 2;  // y of the digits' bottom edge
        int shift = zero.bottom;                            // from a rendering's top to the baseline
        // A glyph wider than its cell (%, currency signs) is drawn smaller on the same baseline.
        for (int s2 = size; s2 > 5; --s2) {
            SDL_Surface* fill = render(s2, text);
            Ink ink = inkOf(fill);
            if (ink.right - ink.left > W * 0.94f && s2 > 6) {
                SDL_FreeSurface(fill);
                continue;
            }
            int zeroBottom = s2 == size ? shift : inkOfZero(s2).bottom;
            int x = static_cast<int>(std::lround(W / 2.f - (ink.left + ink.right) / 2.f));
            int y = baseline - zeroBottom;
            if (text == "-" || text == "+" || text == "×") y = H / 2 - (ink.top + ink.bottom) / 2;
            edge(text, s2, std::max(1, s2 / 16), x, y, outline);
            stamp(fill, x, y, colour);
            return;
        }
    }

  private:
    // A character the font lacks would show as an empty box: refuse it instead.
    void requireGlyphs(const std::string& text) {
        TTF_Font* f = need(20, 0);
        for (Uint32 cp : codePoints(text)) {
            if (cp == '\n' || cp == '\t') continue;
            if (cp == 0xFFFD || !TTF_GlyphIsProvided32(f, cp)) {
                char hexcp[16];
                std::snprintf(hexcp, sizeof hexcp, "U+%04X", static_cast<unsigned>(cp));
                throw BadItem{std::string("the font has no glyph for ") + hexcp + " in \"" + text + "\""};
            }
        }
    }

    TTF_Font* need(int size, int outline) {
        TTF_Font* f = fonts_.get(size, outline);
        if (!f) throw BadItem{"font: " + fonts_.error()};
        return f;
    }

    // The text in white on transparent, at a font size; the caller frees it.
    SDL_Surface* render(int size, const std::string& text) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(need(size, 0), text.c_str(), kWhite);
        if (!s) throw BadItem{TTF_GetError()};
        return s;
    }

    // Draws a rendering tinted, with its top-left corner at (x, y), and frees it.
    void stamp(SDL_Surface* rendering, int x, int y, Rgba tint) {
        c_.drawAlphaSurface(rendering, x, y, tint);
        SDL_FreeSurface(rendering);
    }

    // The outline, `o` pixels wide, round the text whose rendering goes at (x, y); none when the
    // font cannot draw it.
    void edge(const std::string& text, int size, int o, int x, int y, Rgba tint) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(need(size, o), text.c_str(), kWhite);
        if (s) stamp(s, x - o, y - o, tint);
    }

    Ink inkOfZero(int size) {
        SDL_Surface* s = render(size, "0");
        Ink ink = inkOf(s);
        SDL_FreeSurface(s);
        return ink;
    }

    // Line centres (y down) of n lines, and the height each line has.
    std::vector<float> lineCentres(const LabelStyle& st, size_t n, float& lineRoom) const {
        const float H = static_cast<float>(c_.height());
        std::vector<float> yc(n);
        if (st.ty.size() == n && n > 1) {
            lineRoom = 1e9f;
            for (size_t i = 0; i < n; ++i) yc[i] = H - st.ty[i];
            for (size_t i = 1; i < n; ++i) lineRoom = std::min(lineRoom, std::fabs(yc[i] - yc[i - 1]));
        } else {
            float centre = st.ty.empty() ? st.box.cy() : H - st.ty[0];
            lineRoom = st.box.h() / n;
            if (!st.ty.empty()) lineRoom = std::min(lineRoom, 2 * std::min(centre, H - centre) / n);
            for (size_t i = 0; i < n; ++i) yc[i] = centre + (i - (n - 1) / 2.f) * lineRoom;
        }
        return yc;
    }

    // The width a line anchored at x may take inside the box, by its alignment.
    static float roomAcross(const LabelStyle& st, float x, char align) {
        if (align == 'l') return st.box.x1 - x - 4;
        if (align == 'r') return x - st.box.x0 - 4;
        return 2 * std::min(x - st.box.x0, st.box.x1 - x) - 8;
    }

    int fitSize(const std::vector<std::string>& lines, const LabelStyle& st, float room, float lineRoom,
                int maxSize) {
        for (int size = maxSize; size > 6; --size) {
            TTF_Font* f = need(size, 0);
            if (TTF_FontAscent(f) * 1.0f > lineRoom) continue;
            bool fits = true;
            for (const std::string& l : lines) {
                std::vector<std::string> cols = split(l, '\t');
                bool placed = st.placedColumns(cols.size());
                for (size_t k = 0; k < cols.size(); ++k) {
                    float limit = placed            ? roomAcross(st, st.tx[k], st.alignOf(k))
                                  : cols.size() > 1 ? (room + 8) / cols.size() - 12
                                                    : room;
                    int w = 0, h = 0;
                    TTF_SizeUTF8(f, cols[k].c_str(), &w, &h);
                    if (w > limit) fits = false;
                }
            }
            if (fits) return size;
        }
        return 6;
    }

    // The rows of a rendering at `size` that a line is centred by. A line with letters or digits
    // is centred on the band from the top of a capital to the baseline, whatever its own letters,
    // so that descenders, accents and dots stick out of it and every such line of one size and
    // place stands on the same baseline. A line of signs alone (arrows, a cross) is centred on
    // its own ink.
    struct Band {
        float top, bottom;
    };
    Band bandOf(const std::string& text, int size) {
        bool letters = false;
        for (Uint32 cp : codePoints(text)) {
            bool asciiWord = cp < 0x80 && std::isalnum(static_cast<int>(cp));
            bool script = (cp >= 0xC0 && cp < 0x2000) || (cp >= 0x3040 && cp < 0xFF00 && cp != 0x3000);
            letters = letters || asciiWord || script;
        }
        // A capital H stands on the baseline, so its ink is that band.
        SDL_Surface* s = render(size, letters || text.empty() ? std::string("H") : text);
        Ink ink = inkOf(s);
        SDL_FreeSurface(s);
        if (ink.empty()) return {0, static_cast<float>(TTF_FontAscent(need(size, 0)))};
        return {static_cast<float>(ink.top), static_cast<float>(ink.bottom)};
    }

    void line(const std::string& text, int size, float x, float yc, char align, Band band,
              const LabelStyle& st) {
        if (text.empty()) return;
        SDL_Surface* fill = render(size, text);
        float left = align == 'l' ? x : (align == 'r' ? x - fill->w : x - fill->w / 2.f);
        int ix = static_cast<int>(std::lround(left));
        int iy = static_cast<int>(std::lround(yc - (band.top + band.bottom) / 2.f));
        if (st.outline.a > 0) edge(text, size, std::max(1, size / 14), ix, iy, st.outline);
        stamp(fill, ix, iy, st.colour);
    }

    Fonts& fonts_;
    Canvas& c_;
};

LabelStyle labelStyle(const Item& item, const Canvas& c, Rgba colour, int size) {
    LabelStyle st;
    st.colour = colourOpt(item, "tc", colour);
    st.outline = colourOpt(item, "oc", hex("000000c8"));
    st.maxSize = static_cast<int>(numberOpt(item, "fs", static_cast<float>(size)));
    for (const std::string& al : split(textOpt(item, "al", "c"), ',')) {
        if (al != "l" && al != "c" && al != "r") throw BadItem{"al must be l, c or r (one per column)"};
        st.columnAlign.push_back(al[0]);
    }
    st.align = st.columnAlign[0];
    st.tx = numbersOpt(item, "tx");
    st.ty = numbersOpt(item, "ty");
    st.box = {0, 0, static_cast<float>(c.width()), static_cast<float>(c.height())};
    return st;
}

// ---- kinds --------------------------------------------------------------------------------

// One item being drawn, with the options that most kinds read.
struct Job {
    const Item& item;
    Canvas& c;
    TextDrawer& text;
    const float W, H;  // the canvas size
    const float s;     // its shorter side
    const std::string style, shape;
    const int n;  // n=, 1 when absent

    Vec centre() const { return {W / 2, H / 2}; }
    Rgba colour(const char* key, Rgba fallback) const { return colourOpt(item, key, fallback); }
    LabelStyle labelStyle(Rgba colour, int size) const { return assetgen::labelStyle(item, c, colour, size); }
};

// A calm vertical gradient: c at the top row, c2 at the bottom row.
void paintBg(Job& j) {
    Rgba top = j.colour("c", hex("22405f")), bottom = j.colour("c2", hex("0c1826"));
    const int h = j.c.height();
    fillRows(j.c, 0, h, [&](int y) { return mix(top, bottom, h > 1 ? static_cast<float>(y) / (h - 1) : 0); });
}

// g=x,y,r: a centre measured from the bottom-left corner, and a radius.
struct Spot {
    Vec ctr;
    float r;
};

Spot spotOpt(const Job& j) {
    std::vector<float> g = numbersOpt(j.item, "g");
    if (g.size() != 3) throw BadItem{"g needs x,y,r"};
    return {{g[0], j.H - g[1]}, g[2]};
}

void paintGlow(Job& j) {
    Spot g = spotOpt(j);
    radialGlow(j.c, g.ctr, g.r, j.colour("c", hex("ffffff80")), j.style == "rays", j.style == "halo");
}

// A soft flat ellipse under something standing (style=disc: a round one).
void paintShadow(Job& j) {
    Spot g = spotOpt(j);
    Rgba col = j.colour("c", hex("ffffff80"));
    Vec ctr = g.ctr;
    float rx = g.r, ry = j.style == "disc" ? g.r : g.r * 0.2f;
    j.c.fill(
        ctr.x - rx, ctr.y - ry, ctr.x + rx, ctr.y + ry, [=](Vec p) { return sdEllipse(p, ctr, rx, ry); },
        [=](Vec p) {
            float k = std::hypot((p.x - ctr.x) / rx, (p.y - ctr.y) / ry);
            float a = std::clamp((1 - k) / 0.45f, 0.f, 1.f);
            return withAlpha(col, col.a * a);
        });
}

// A plate's box (rect=, else the canvas `inset` pixels in), its colours c and c2, and its corners.
struct PlateLook {
    Box b;
    Rgba c, c2;
    float radius;
};

PlateLook plateLook(const Job& j, float inset) {
    Box b = rectOpt(j.item, j.c, inset);
    Rgba c = j.colour("c", hex("203a58f0"));
    Rgba c2 = j.colour("c2", hex("8fb3d9"));
    return {b, c, c2, std::min(18.f, std::min(b.w(), b.h()) / 4)};
}

// A filled panel (c) with a border (c2); with shape=coins, a pile of coins beside it, standing on
// g=x,y,r: the middle of its foot (y from the bottom) and its half width.
void paintPlate(Job& j) {
    // Filling the whole canvas, it keeps clear of the edge so that its border is not cut.
    PlateLook p = plateLook(j, j.item.option("rect") ? 0 : 2);
    roundRectGradient(j.c, p.b, p.radius, shade(p.c, 1.12f), shade(p.c, 0.88f));
    roundRectBorder(j.c, p.b, p.radius, std::max(2.f, std::min(4.f, j.s / 40)), p.c2);
    if (j.shape.empty()) return;
    if (j.shape != "coins") throw BadItem{"a plate's shape must be coins"};
    Spot g = spotOpt(j);
    float h = 2 * g.r * 120 / 138;
    for (int k = 0; k < 6; ++k) coinCluster(j.c, {g.ctr.x - g.r, g.ctr.y - h, g.ctr.x + g.r, g.ctr.y}, k);
}

// A border alone (c), filled with c2 when c2 is given.
void paintOutline(Job& j) {
    PlateLook p = plateLook(j, 0);
    if (j.item.option("c2")) roundRect(j.c, p.b, p.radius, p.c2);
    roundRectBorder(j.c, p.b, p.radius, std::max(2.f, std::min(5.f, j.s / 25)), p.c);
}

// The face every kind of button shares: a dark rim, a gradient (brighter with style=selected), a
// gloss band and, when selected, an underline. Gives the face inside the rim, and the label's
// style with its box inside that.
struct ButtonFace {
    Box in;
    LabelStyle label;
};

ButtonFace buttonFace(Job& j, float radius) {
    Rgba col = j.colour("c", hex("3f7fc0"));
    bool selected = j.style == "selected";
    Box b = {2, 2, j.W - 2, j.H - 2};
    rimmedGradient(j.c, b, radius, shade(col, 0.45f), 3, shade(col, selected ? 1.45f : 1.22f),
                   shade(col, selected ? 1.0f : 0.78f));
    Box in = b.inset(3);
    // A gloss band across the upper part.
    roundRect(j.c, {in.x0 + 4, in.y0 + 2, in.x1 - 4, in.y0 + in.h() * 0.42f}, radius - 5, hex("ffffff26"));
    if (selected) roundRect(j.c, {in.x0 + 10, in.y1 - 7, in.x1 - 10, in.y1 - 2}, 2, hex("ffe040"));
    LabelStyle st = j.labelStyle(hex("ffffff"), 40);
    st.box = {in.x0 + 4, in.y0 + 2, in.x1 - 4, in.y1 - 2};
    return {in, st};
}

// A button or a tab: its label, with an icon (shape=) on its left when given.
void labelledButton(Job& j, float radius) {
    ButtonFace f = buttonFace(j, radius);
    if (!j.shape.empty()) {
        float r = std::min(f.in.h() * 0.36f, f.in.w() * 0.2f);
        icon(j.c, j.shape, {f.in.x0 + 6 + r, f.in.cy()}, r);
        f.label.box.x0 = f.in.x0 + 10 + 2 * r;
    }
    j.text.label(j.item.label, f.label);
}

void paintButton(Job& j) {
    labelledButton(j, std::min(22.f, j.s / 3.2f));
}

void paintTab(Job& j) {
    labelledButton(j, std::min(12.f, j.s / 6));
}

// A shop tile: a large icon (shape=) above a smaller label.
void paintShopButton(Job& j) {
    ButtonFace f = buttonFace(j, std::min(22.f, j.s / 3.2f));
    icon(j.c, j.shape, {j.W / 2, j.H * 0.4f}, std::min(j.W, j.H) * 0.26f);
    if (f.label.ty.empty()) f.label.ty = {j.H * 0.17f};
    f.label.maxSize = std::min(f.label.maxSize, 32);
    j.text.label(j.item.label, f.label);
}

// The label alone, which paint() writes.
void paintText(Job&) {}

// A small tag round its label, centred on tx, ty (else on the canvas).
void paintBadge(Job& j) {
    LabelStyle st = j.labelStyle(hex("ffffff"), 24);
    float cx = st.tx.empty() ? j.W / 2 : st.tx[0], cy = st.ty.empty() ? j.H / 2 : j.H - st.ty[0];
    Box b{cx - 62, cy - 22, cx + 62, cy + 22};
    Rgba col = j.colour("c", hex("d04a3a"));
    rimmed(j.c, b, 10, shade(col, 0.5f), 2, col);
    st.box = {b.x0 + 4, b.y0, b.x1 - 4, b.y1};
    st.tx = {cx};
    st.ty = {j.H - cy};
    j.text.label(j.item.label, st);
}

// A wooden disc: bark rim, tree rings, painted circles, a knot so that turning shows, and its
// channel number (n > 0) near the rim.
void paintTarget(Job& j) {
    Canvas& c = j.c;
    Vec ctr = j.centre();
    float R = j.s / 2 - 2;
    Rgba wood = j.colour("c", hex("c8904e")), dark = j.colour("c2", hex("8a5a2b"));
    disc(c, ctr, R, shade(dark, 0.55f));
    float inner = R * 0.94f;
    c.fill(
        ctr.x - inner, ctr.y - inner, ctr.x + inner, ctr.y + inner,
        [=](Vec p) { return sdCircle(p, ctr, inner); },
        [=](Vec p) {
            float d = std::hypot(p.x - ctr.x, p.y - ctr.y);
            float ang = std::atan2(p.y - ctr.y, p.x - ctr.x);
            float rings = 0.5f + 0.5f * std::sin(d * 0.42f + 1.4f * std::sin(ang * 3 + d * 0.01f));
            float grain = 0.5f + 0.5f * std::sin(ang * 40 + d * 0.05f);
            Rgba col = mix(wood, dark, rings * 0.35f + grain * 0.08f);
            return shade(col, 1.0f - 0.18f * (d / inner) * (d / inner));
        });
    for (float k : {0.34f, 0.64f})
        ringShape(c, ctr, inner * k, std::max(1.5f, R * 0.012f), shade(dark, 0.7f));
    Vec knot{ctr.x + R * 0.42f, ctr.y - R * 0.3f};
    c.fill(
        knot.x - R * 0.2f, knot.y - R * 0.2f, knot.x + R * 0.2f, knot.y + R * 0.2f,
        [=](Vec p) { return sdEllipse(p, knot, R * 0.1f, R * 0.065f); }, shade(dark, 0.75f));
    ringShape(c, knot, R * 0.12f, std::max(1.f, R * 0.01f), shade(dark, 0.85f));
    disc(c, ctr, R * 0.085f, hex("c83a2a"));
    ringShape(c, ctr, R * 0.085f, std::max(1.f, R * 0.012f), hex("5a1a10"));
    if (j.n > 0) {
        LabelStyle st = j.labelStyle(hex("fff0d8c0"), static_cast<int>(R * 0.16f));
        st.outline = hex("3a200cb0");
        st.ty = {j.H / 2 + R * 0.64f};
        j.text.label(std::to_string(j.n), st);
    }
}

// A padlock on a dark disc (square canvas) or rounded plate; rect= is the box the padlock fills,
// where the screen leaves room for it (else it stands a little above the middle).
void paintLock(Job& j) {
    Rgba col = j.colour("c", hex("000000a8")), metal = j.colour("c2", hex("d0d0d0"));
    if (std::fabs(j.W - j.H) < 2)
        disc(j.c, j.centre(), j.s / 2 - 2, col);
    else
        roundRect(j.c, {2, 2, j.W - 2, j.H - 2}, 16, col);
    if (j.item.option("rect")) {
        // The padlock is 0.6 s wide and 0.73 s tall, from 0.37 s above its centre point.
        Box b = rectOpt(j.item, j.c);
        float s = std::min(b.w() / 0.6f, b.h() / 0.73f);
        lockIcon(j.c, {b.cx(), b.cy() + s * 0.005f}, s, metal);
    } else {
        lockIcon(j.c, {j.W / 2, j.H / 2 - j.s * 0.06f}, j.s * 0.5f, metal);
    }
}

// Catalogue knife, blade up: the point at the top row, the handle's end at the bottom.
void paintKnife(Job& j) {
    Rgba blade = j.colour("c", hex("d8e0e8")), handle = j.colour("c2", hex("8a5a2b"));
    knife(j.c, {j.W / 2, j.H - 2}, {j.W / 2, 2}, j.W - 4, 0.4f, j.style, blade, handle);
}

// The knives of the title pictures: style clash or logo, "-mirror" for the one facing the other way.
void paintBlade(Job& j) {
    Rgba blade = j.colour("c", hex("d8e0e8")), handle = j.colour("c2", hex("8a5a2b"));
    const std::string& style = j.style;
    bool mirror = style.size() > 7 && style.compare(style.size() - 7, 7, "-mirror") == 0;
    std::string base = mirror ? style.substr(0, style.size() - 7) : style;
    auto mx = [&](float x) { return mirror ? j.W - x : x; };
    if (base == "clash") {
        // Held at the lower end; the two sheets' knives cross above the pivot.
        knife(j.c, {mx(22), j.H - 8}, {mx(138), 8}, 46, 0.27f, "basic", blade, handle);
    } else if (base == "logo") {
        knife(j.c, {mx(40), j.H - 50}, {mx(214), j.H - 224}, 48, 0.36f, "basic", blade, handle);
    } else {
        throw BadItem{"blade style must be clash, logo or their -mirror"};
    }
}

// One character of a number; its outline is light on a dark glyph, dark on a light one.
void paintDigit(Job& j) {
    Rgba col = j.colour("c", hex("ffffff"));
    float lum = 0.3f * col.r + 0.59f * col.g + 0.11f * col.b;
    Rgba edge = j.colour("oc", lum < 0.35f ? hex("ffffffd0") : hex("000000c8"));
    j.text.glyph(j.item.label, col, edge);
}

// An icon (shape=) filling the canvas, or rect= inside it.
void paintIcon(Job& j) {
    Box b = rectOpt(j.item, j.c, 0);
    icon(j.c, j.shape, {b.cx(), b.cy()}, std::min(b.w(), b.h()) / 2 - 1);
}

// A player's picture: a head and shoulders on a disc.
void paintAvatar(Job& j) {
    Vec ctr = j.centre();
    float R = j.s / 2 - 1;
    Rgba back = j.colour("c", hex("6f8fb0")), fig = j.colour("c2", hex("dde8f4"));
    disc(j.c, ctr, R, back);
    j.c.fill(
        0, 0, j.W, j.H,
        [=](Vec p) {
            float head = sdCircle(p, {ctr.x, ctr.y - R * 0.18f}, R * 0.3f);
            float body = sdEllipse(p, {ctr.x, ctr.y + R * 0.78f}, R * 0.62f, R * 0.5f);
            return std::max(std::min(head, body), sdCircle(p, ctr, R - 1));
        },
        fig);
}

// A ring round the canvas: plain, dashed with four sparkles, or thick with the prize pointer on
// top (style=thick).
void paintRing(Job& j) {
    Canvas& c = j.c;
    const float s = j.s;
    Vec ctr = j.centre();
    Rgba col = j.colour("c", hex("3f8fff"));
    if (j.style == "dashed") {
        float r = s / 2 - 10;
        for (int k = 0; k < 16; ++k) {
            float a0 = k * 2 * kPi / 16;
            arc(c, ctr, r, a0, a0 + kPi / 16, 5, col);
        }
        for (int k = 0; k < 4; ++k) {
            float a = k * kPi / 2 + kPi / 4;
            polygon(c, star({ctr.x + r * std::cos(a), ctr.y + r * std::sin(a)}, 12, 4, 4), col);
        }
    } else if (j.style == "thick") {
        float r = s / 2 - 16;
        ringShape(c, ctr, r, 15, shade(col, 0.5f));
        ringShape(c, ctr, r, 12, col);
        ringShape(c, ctr, r - 6, 2, shade(col, 1.3f));
        // The pointer at the top: the segment under it is the prize.
        polygonOutlined(c, {{ctr.x - 22, 2}, {ctr.x + 22, 2}, {ctr.x, 52}}, hex("e83a2a"), hex("5a0a0a"), 2);
    } else {
        float hw = std::max(3.f, s * 0.04f);
        ringShape(c, ctr, s / 2 - hw - 1, hw + 1, shade(col, 0.45f));
        ringShape(c, ctr, s / 2 - hw - 1, hw - 1, col);
    }
}

// An empty gauge: a dark trough (c) in a light rim (c2).
void paintBar(Job& j) {
    Rgba fill = j.colour("c", hex("0a1422")), edge = j.colour("c2", hex("8fb3d9"));
    rimmedGradient(j.c, {1, 1, j.W - 1, j.H - 1}, j.H / 2, edge, 2, shade(fill, 1.3f), shade(fill, 0.85f));
}

// One cluster (n = 1..6) of the coin pile; the six clusters together build the whole pile.
void paintCoins(Job& j) {
    coinCluster(j.c, {0, 0, j.W, j.H}, std::clamp(j.n, 1, 6) - 1);
}

// A glint: a glow (c), an eight-pointed star and a four-pointed core (c2).
void paintSpark(Job& j) {
    Vec ctr = j.centre();
    const float s = j.s;
    Rgba outer = j.colour("c", hex("fff080")), core = j.colour("c2", hex("ffffff"));
    radialGlow(j.c, ctr, s / 2, withAlpha(outer, 0.7f), false);
    polygon(j.c, star(ctr, s * 0.48f, s * 0.12f, 8, 0), outer);
    polygon(j.c, star(ctr, s * 0.3f, s * 0.08f, 4, -kPi / 4), core);
    disc(j.c, ctr, s * 0.08f, core);
}

// The prize wheel, with n segments (8 when n < 2).
void paintWheel(Job& j) {
    prizeWheel(j.c, j.centre(), j.s / 2 - 1, j.n > 1 ? j.n : 8);
}

// The 24 bulbs round the wheel; every other one lit, which ones by n's parity, so that two
// frames blink.
void paintBulbs(Job& j) {
    Vec ctr = j.centre();
    float r = j.s / 2 - 12;
    for (int k = 0; k < 24; ++k) {
        float a = k * 2 * kPi / 24 - kPi / 2;
        Vec b{ctr.x + r * std::cos(a), ctr.y + r * std::sin(a)};
        bool lit = (k % 2) == (j.n % 2);
        if (lit) radialGlow(j.c, b, 20, hex("fff6a0c0"), false);
        disc(j.c, b, 8, lit ? hex("fffbe0") : hex("8a7030"));
    }
}

// A switch, its knob on the right when style=on, the label in the free side.
void paintToggle(Job& j) {
    bool on = j.style == "on";
    Rgba col = j.colour("c", on ? hex("3f9b4f") : hex("5a6a80"));
    Box b{3, 3, j.W - 3, j.H - 3};
    rimmedGradient(j.c, b, b.h() / 2, shade(col, 0.45f), 3, shade(col, 1.2f), shade(col, 0.85f));
    float kr = b.h() / 2 - 5;
    Vec knob{on ? b.x1 - kr - 6 : b.x0 + kr + 6, j.H / 2};
    disc(j.c, knob, kr + 1, hex("30303080"));
    disc(j.c, knob, kr, hex("f4f4f4"));
    LabelStyle st = j.labelStyle(hex("ffffff"), 30);
    st.box = on ? Box{b.x0 + 8, b.y0, knob.x - kr - 4, b.y1} : Box{knob.x + kr + 4, b.y0, b.x1 - 8, b.y1};
    j.text.label(j.item.label, st);
}

// A pack picture on the left of a shop tile (the game writes the amount on the right): n icons
// (shape=), 1 to 6, the larger the pack the larger each.
void paintPack(Job& j) {
    // They keep left of x = 160: the amount is centred at x = 248, and a million coins, drawn
    // tighter, reach out to 168.
    static const float spots[6][3] = {{95, 140, 62}, {70, 160, 50},  {108, 115, 50},
                                      {60, 105, 42}, {116, 165, 42}, {100, 80, 40}};
    int count = std::clamp(j.n, 1, 6);
    for (int k = count - 1; k >= 0; --k)
        icon(j.c, j.shape, {spots[k][0], j.H - spots[k][1]}, spots[k][2] * (0.8f + 0.04f * count));
}

// The lobby's top bar: the top 80 rows of a full-canvas picture, graded from c2 down to c and
// ending in a light line.
void paintTopbar(Job& j) {
    Rgba low = j.colour("c", hex("1a2b40")), high = j.colour("c2", hex("3d6690"));
    const int bottom = std::min(80, j.c.height());
    fillRows(j.c, 0, bottom, [&](int y) { return mix(high, low, y / 79.f); });
    fillRows(j.c, 77, bottom, [&](int) { return hex("8fb3d9"); });
}

// The bottom 126 rows in c, under a shadow that deepens towards them.
void paintBottombar(Job& j) {
    Rgba bar = j.colour("c", hex("1a2b40"));
    const int shadow = j.c.height() - 126;
    fillRows(j.c, 0, j.c.height(), [&](int y) {
        return y < shadow ? withAlpha(hex("000000"), 0.55f * y / std::max(1, shadow)) : bar;
    });
}

// A lobby counter: an icon (shape=), a dark field (c) for the number, and a "+" in the last 45
// pixels. The lobby centres its number 23 pixels below the counter's top edge; the field, the
// icon and the "+" share that line.
void paintCounter(Job& j) {
    const float W = j.W, H = j.H;
    const float mid = std::min(23.f, H / 2);
    Rgba field = j.colour("c", hex("10203ac0"));
    rimmed(j.c, {mid * 1.1f, 2, W - 2, 2 * mid - 2}, mid - 2, hex("8fb3d9"), 2, field);
    icon(j.c, j.shape, {mid + 1, mid}, mid - 1);
    plusIcon(j.c, {W - 22, mid}, std::min(15.f, mid - 6));
}

// A face (mood=); without n, the emoticon panel's small button showing it, with n, frame n of
// its animation.
void paintEmoticon(Job& j) {
    const Mood* mood = findMood(textOpt(j.item, "mood", "smile"));
    if (!mood) throw BadItem{"mood must be angry, sad, wow or smile"};
    if (!j.item.option("n")) {
        rimmedGradient(j.c, {2, 2, j.W - 2, j.H - 2}, 16, hex("0a1422"), 2, hex("4a6a90"), hex("2b4a6b"));
        mood->draw(j.c, faceAt(j.centre(), j.s * 0.38f, 1));
    } else {
        mood->draw(j.c, faceAt(j.centre(), j.s * 0.44f, j.n));
    }
}

// Twelve dots fading round a solid centre, so the centre looks the same at any angle.
void paintSpinner(Job& j) {
    Vec ctr = j.centre();
    const float s = j.s;
    Rgba col = j.colour("c", hex("ffffff"));
    for (int k = 0; k < 12; ++k) {
        float a = k * 2 * kPi / 12 - kPi / 2;
        disc(j.c, {ctr.x + s * 0.38f * std::cos(a), ctr.y + s * 0.38f * std::sin(a)}, s * 0.075f,
             withAlpha(col, 0.2f + 0.8f * k / 11.f));
    }
    disc(j.c, ctr, s * 0.17f, col);
}

void krFlag(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    c.fillAll(hex("ffffff"));
    Vec ctr{W / 2, H / 2};
    float r = H * 0.25f;
    c.fill(
        0, 0, W, H, [=](Vec p) { return sdCircle(p, ctr, r); },
        [=](Vec p) {
            return p.y < ctr.y + 3 * std::sin((p.x - ctr.x) / r * kPi) ? hex("cd2e3a") : hex("0047a0");
        });
    // The four trigrams: three short bars across each diagonal.
    for (int k = 0; k < 4; ++k) {
        Vec corner{k % 2 ? W * 0.8f : W * 0.2f, k < 2 ? H * 0.24f : H * 0.76f};
        float dx = corner.x - ctr.x, dy = corner.y - ctr.y, len = std::hypot(dx, dy);
        Vec d{dx / len, dy / len}, across{-d.y, d.x};
        for (int bar = -1; bar <= 1; ++bar) {
            Vec m{corner.x + d.x * bar * 3.2f, corner.y + d.y * bar * 3.2f};
            segment(c, {m.x - across.x * 5, m.y - across.y * 5}, {m.x + across.x * 5, m.y + across.y * 5},
                    0.9f, hex("000000"));
        }
    }
}

void usFlag(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    fillRows(c, 0, c.height(),
             [&](int y) { return (y * 13 / c.height()) % 2 ? hex("ffffff") : hex("b22234"); });
    roundRect(c, {0, 0, W * 0.42f, H * 7 / 13.f}, 0, hex("3c3b6e"));
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col)
            disc(c, {W * 0.05f + col * W * 0.08f, H * 0.06f + row * H * 0.12f}, 1.1f, hex("ffffff"));
}

void jpFlag(Canvas& c) {
    c.fillAll(hex("ffffff"));
    disc(c, {c.width() / 2.f, c.height() / 2.f}, c.height() * 0.3f, hex("bc002d"));
}

// A country's flag (style = its code; another code gets a plain flag in c), with the code in a
// corner tag so that every flag also says what it is.
void paintFlag(Job& j) {
    if (j.style == "kr")
        krFlag(j.c);
    else if (j.style == "us")
        usFlag(j.c);
    else if (j.style == "jp")
        jpFlag(j.c);
    else
        j.c.fillAll(j.colour("c", hex("808080")));
    const float W = j.W, H = j.H;
    roundRectBorder(j.c, {0, 0, W, H}, 0, 1, hex("00000060"));
    // The code's tag is in the top-left corner: screens put the flag's lower edge on a name or a
    // level line, and its upper part over the avatar.
    Box tag{1, 1, 30, 18};
    roundRect(j.c, tag, 4, hex("000000a0"));
    LabelStyle st = j.labelStyle(hex("ffffff"), 14);
    st.outline = hex("00000000");
    st.box = tag;
    j.text.label(j.item.label, st);
}

// Who writes an item's label: the kind itself, or paint() after the drawing, in tc, which defaults
// to c or, where c is not meant for text, to white.
enum class Label { kByKind, kAfterInC, kAfterInWhite };

struct Kind {
    std::string_view name;
    void (*paint)(Job&);
    Label label;
};

constexpr Kind kKinds[] = {
    {"bg", paintBg, Label::kAfterInC},
    {"glow", paintGlow, Label::kAfterInC},
    {"plate", paintPlate, Label::kAfterInWhite},
    {"outline", paintOutline, Label::kAfterInC},
    {"button", paintButton, Label::kByKind},
    {"tab", paintTab, Label::kByKind},
    {"text", paintText, Label::kAfterInC},
    {"target", paintTarget, Label::kAfterInC},
    {"lock", paintLock, Label::kAfterInC},
    {"knife", paintKnife, Label::kAfterInC},
    {"blade", paintBlade, Label::kAfterInC},
    {"digit", paintDigit, Label::kByKind},
    {"icon", paintIcon, Label::kAfterInC},
    {"avatar", paintAvatar, Label::kAfterInC},
    {"ring", paintRing, Label::kAfterInC},
    {"flag", paintFlag, Label::kByKind},
    {"spinner", paintSpinner, Label::kAfterInC},
    {"emoticon", paintEmoticon, Label::kAfterInC},
    {"shadow", paintShadow, Label::kAfterInC},
    {"bar", paintBar, Label::kAfterInC},
    {"coins", paintCoins, Label::kAfterInC},
    {"spark", paintSpark, Label::kAfterInC},
    {"wheel", paintWheel, Label::kAfterInC},
    {"bulbs", paintBulbs, Label::kAfterInC},
    {"toggle", paintToggle, Label::kByKind},
    {"badge", paintBadge, Label::kByKind},
    {"pack", paintPack, Label::kAfterInC},
    {"topbar", paintTopbar, Label::kAfterInC},
    {"bottombar", paintBottombar, Label::kAfterInC},
    {"counter", paintCounter, Label::kAfterInC},
    {"shopbutton", paintShopButton, Label::kByKind},
};

constexpr bool namesAreUnique() {
    for (size_t a = 0; a < std::size(kKinds); ++a)
        for (size_t b = a + 1; b < std::size(kKinds); ++b)
            if (kKinds[a].name == kKinds[b].name) return false;
    return true;
}
static_assert(namesAreUnique(), "a kind is listed twice");

// Null for a name no kind has.
const Kind* findKind(std::string_view name) {
    for (const Kind& k : kKinds)
        if (k.name == name) return &k;
    return nullptr;
}

}  // namespace

const std::vector<std::string>& Painter::kinds() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Kind& k : kKinds) v.emplace_back(k.name);
        return v;
    }();
    return names;
}

const std::vector<std::string>& Painter::optionKeys() {
    static const std::vector<std::string> k = {"c",    "c2", "tc",  "oc", "fs",    "tx",   "ty",   "al",
                                               "rect", "g",  "row", "n",  "shape", "mood", "style"};
    return k;
}

bool Painter::paint(const Item& item, Canvas& c, std::string& error) {
    try {
        std::string style = textOpt(item, "style");
        std::string shape = textOpt(item, "shape");
        const int n = static_cast<int>(numberOpt(item, "n", 1));
        const Kind* kind = findKind(item.kind);
        if (!kind) throw BadItem{"no drawing for kind '" + item.kind + "'"};

        TextDrawer text(fonts_, c);
        const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
        Job job{item, c, text, W, H, std::min(W, H), std::move(style), std::move(shape), n};
        kind->paint(job);

        if (kind->label != Label::kByKind && !item.label.empty()) {
            Rgba colour =
                kind->label == Label::kAfterInWhite ? hex("ffffff") : colourOpt(item, "c", hex("ffffff"));
            text.label(item.label, labelStyle(item, c, colour, 40));
        }
        return true;
    } catch (const BadItem& bad) {
        error = bad.what;
        return false;
    }
}

}  // namespace assetgen
