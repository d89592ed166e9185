#include "Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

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

void polygon(Canvas& c, const std::vector<Vec>& pts, Rgba col) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (Vec p : pts) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    c.fill(
        x0, y0, x1, y1, [&](Vec p) { return sdPolygon(p, pts); }, col);
}

void polygonOutlined(Canvas& c, const std::vector<Vec>& pts, Rgba col, Rgba line, float width) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (Vec p : pts) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    c.fill(
        x0 - width, y0 - width, x1 + width, y1 + width, [&](Vec p) { return sdPolygon(p, pts) - width; },
        line);
    c.fill(
        x0, y0, x1, y1, [&](Vec p) { return sdPolygon(p, pts); }, col);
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

void radialGlow(Canvas& c, Vec centre, float r, Rgba col, bool rays) {
    c.fill(
        centre.x - r, centre.y - r, centre.x + r, centre.y + r, [=](Vec p) { return sdCircle(p, centre, r); },
        [=](Vec p) {
            float d = std::hypot(p.x - centre.x, p.y - centre.y) / r;
            float k = std::max(0.f, 1 - d);
            float a = k * k;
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

const Rgba kInk = hex("101820");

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

void wheelIcon(Canvas& c, Vec ctr, float r, int segments) {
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

// A knife along the axis from the end of its handle (`butt`) to its point; `width` is the guard's
// length across the axis and `guardAt` the guard's place as a fraction of the length.
void knife(Canvas& c, Vec butt, Vec point, float width, float guardAt, const std::string& style, Rgba blade,
           Rgba handle) {
    float dx = point.x - butt.x, dy = point.y - butt.y;
    float L = std::hypot(dx, dy);
    Vec dir{dx / L, dy / L}, perp{-dir.y, dir.x};
    auto at = [&](float u, float v) {
        return Vec{butt.x + dir.x * u + perp.x * v, butt.y + dir.y * u + perp.y * v};
    };
    auto local = [&](Vec p) {
        float px = p.x - butt.x, py = p.y - butt.y;
        return Vec{px * dir.x + py * dir.y, px * perp.x + py * perp.y};
    };
    const Rgba outline = hex("141414");
    const float W = width;
    const float uG = L * guardAt;    // guard
    const float uB = uG + W * 0.1f;  // blade base
    const float bw = W * (style == "cleaver" ? 0.45f : 0.27f);
    const float hw = W * 0.17f;  // handle half width

    // Blade outline in (u, v), then mapped.
    std::vector<Vec> local_blade;
    auto add = [&](float u, float v) { local_blade.push_back({u, v}); };
    if (style == "cleaver") {
        add(uB, -bw), add(L * 0.97f, -bw), add(L, -bw * 0.6f), add(L, bw * 0.9f), add(L * 0.96f, bw),
            add(uB, bw);
    } else if (style == "ninja") {
        add(uB, -bw * 0.35f), add(uB + (L - uB) * 0.45f, -bw * 1.05f), add(L, 0),
            add(uB + (L - uB) * 0.45f, bw * 1.05f), add(uB, bw * 0.35f);
    } else if (style == "stick") {
        add(uG - W * 0.05f, -hw * 1.1f), add(L * 0.78f, -hw * 0.9f), add(L, 0), add(L * 0.78f, hw * 0.9f),
            add(uG - W * 0.05f, hw * 1.1f);
    } else if (style == "zigzag") {
        int teeth = 6;
        add(uB, -bw);
        for (int k = 0; k < teeth; ++k) {
            float u = uB + (L * 0.82f - uB) * (k + 0.5f) / teeth;
            add(u, -bw * (k % 2 ? 1.0f : 0.55f));
        }
        add(L * 0.82f, -bw * 0.8f), add(L, 0), add(L * 0.82f, bw * 0.8f);
        for (int k = teeth - 1; k >= 0; --k) {
            float u = uB + (L * 0.82f - uB) * (k + 0.5f) / teeth;
            add(u, bw * (k % 2 ? 0.55f : 1.0f));
        }
        add(uB, bw);
    } else if (style == "bee") {
        add(uB, -bw), add(L * 0.7f, -bw * 0.9f), add(L * 0.88f, -bw * 0.3f), add(L, 0),
            add(L * 0.88f, bw * 0.3f), add(L * 0.7f, bw * 0.9f), add(uB, bw);
    } else {
        // A drop-point blade: straight spine on +v, a curved edge on -v meeting it at the point.
        add(uB, -bw);
        add(uB + (L - uB) * 0.55f, -bw);
        for (int k = 1; k <= 6; ++k) {
            float t = k / 6.f;
            add(uB + (L - uB) * (0.55f + 0.45f * t), -bw * (1 - t * t) + bw * 0.55f * t * t);
        }
        if (style == "military") {
            // Serrations along the spine.
            for (int k = 0; k < 5; ++k) {
                float u = L * 0.72f - k * (L * 0.05f);
                add(u, bw), add(u - L * 0.025f, bw * 0.78f);
            }
        }
        add(uB + (L - uB) * 0.8f, bw);
        add(uB, bw);
    }
    std::vector<Vec> bladePts;
    for (Vec q : local_blade) bladePts.push_back(at(q.x, q.y));

    // Colours that follow the picture: stripes, camouflage, facets.
    auto bladePaint = [&](Vec p) {
        Vec q = local(p);
        float across = std::clamp((q.y + bw) / (2 * bw), 0.f, 1.f);
        Rgba base = mix(shade(blade, 1.25f), shade(blade, 0.78f), across);
        if (style == "bee") {
            int band = static_cast<int>(std::floor((q.x - uB) / (W * 0.32f)));
            if (band % 2) base = shade(handle, 1.1f);
        } else if (style == "camo") {
            float n =
                std::sin(p.x * 0.35f) + std::sin(p.y * 0.21f + p.x * 0.1f) + std::sin((p.x - p.y) * 0.17f);
            base = n > 0.8f ? shade(blade, 0.7f) : (n < -0.6f ? hex("8a7a4a") : blade);
        } else if (style == "ice") {
            float f = std::fmod(std::fabs(q.x * 0.09f + q.y * 0.13f), 1.f);
            base = withAlpha(mix(base, hex("ffffff"), f > 0.85f ? 0.6f : 0.f), 0.88f);
        } else if (style == "fishbone") {
            float rib = std::fmod(std::fabs(q.x - uB), W * 0.28f);
            if (rib < W * 0.06f) base = shade(blade, 0.72f);
        } else if (style == "effe") {
            base = mix(shade(blade, 1.3f), shade(handle, 1.2f), std::clamp((q.x - uB) / (L - uB), 0.f, 1.f));
        }
        return base;
    };

    if (style == "effe") {
        // A soft glow behind the blade.
        Vec mid = at((uB + L) / 2, 0);
        radialGlow(c, mid, (L - uB) * 0.7f, withAlpha(shade(blade, 1.3f), 0.55f), false);
    }

    // Outline pass, then the parts.
    auto handleSdf = [&](Vec p) { return sdSegment(p, at(L * 0.06f, 0), at(uG, 0), hw); };
    auto pommelSdf = [&](Vec p) { return sdCircle(p, at(L * 0.045f, 0), W * 0.21f); };
    auto guardSdf = [&](Vec p) { return sdSegment(p, at(uG, -W * 0.43f), at(uG, W * 0.43f), W * 0.08f); };
    bool hasGuard = style != "stick" && style != "ninja";
    float x0 = 0, y0 = 0, x1 = static_cast<float>(c.width()), y1 = static_cast<float>(c.height());
    c.fill(
        x0, y0, x1, y1,
        [&](Vec p) {
            float d = std::min(handleSdf(p), pommelSdf(p));
            if (hasGuard) d = std::min(d, guardSdf(p));
            d = std::min(d, sdPolygon(p, bladePts));
            return d - 1.6f;
        },
        outline);

    auto handlePaint = [&](Vec p) {
        Vec q = local(p);
        Rgba base =
            mix(shade(handle, 1.2f), shade(handle, 0.75f), std::clamp((q.y + hw) / (2 * hw), 0.f, 1.f));
        if (style == "ninja" || style == "stick") {
            // Cord wrapping.
            float k = std::fmod(std::fabs(q.x + q.y * 0.8f), W * 0.22f);
            if (k < W * 0.07f) base = shade(base, 0.6f);
        } else if (style == "camo") {
            float n = std::sin(p.x * 0.5f) + std::sin(p.y * 0.3f + p.x * 0.2f);
            base = n > 0.5f ? shade(handle, 0.6f) : (n < -0.7f ? hex("8a7a4a") : handle);
        } else if (style == "bee") {
            int band = static_cast<int>(std::floor(q.x / (W * 0.3f)));
            base = band % 2 ? hex("f0c020") : hex("202020");
        } else if (style == "military") {
            float k = std::fmod(std::fabs(q.x), W * 0.16f);
            if (k < W * 0.05f) base = shade(base, 0.7f);
        }
        return base;
    };
    c.fill(x0, y0, x1, y1, handleSdf, handlePaint);
    if (style == "ninja") {
        Vec pc = at(L * 0.045f, 0);
        c.fill(
            x0, y0, x1, y1, [&](Vec p) { return std::fabs(sdCircle(p, pc, W * 0.16f)) - W * 0.055f; },
            shade(blade, 0.9f));
    } else {
        c.fill(x0, y0, x1, y1, pommelSdf, shade(handle, 0.85f));
    }
    if (hasGuard) c.fill(x0, y0, x1, y1, guardSdf, style == "cleaver" ? shade(blade, 0.7f) : hex("c8a040"));
    c.fill(
        x0, y0, x1, y1, [&](Vec p) { return sdPolygon(p, bladePts); }, bladePaint);

    // Details: the fuller along the blade, rivets on the handle, the cleaver's hole.
    if (style == "cleaver") {
        disc(c, at(L * 0.88f, bw * 0.55f), W * 0.09f, hex("141414"));
    } else if (style != "stick" && style != "bee" && style != "zigzag") {
        segment(c, at(uB + W * 0.1f, bw * 0.35f), at(uB + (L - uB) * 0.65f, bw * 0.35f),
                std::max(0.7f, W * 0.025f), shade(blade, 0.62f));
    }
    if (style == "basic" || style == "military" || style == "camo" || style == "cleaver") {
        for (int k = 1; k <= 2; ++k)
            disc(c, at(L * 0.06f + (uG - L * 0.06f) * k / 3.f, 0), W * 0.05f, hex("e0d0a0"));
    }
}

// ---- faces --------------------------------------------------------------------------------

void face(Canvas& c, Vec ctr, float r, const std::string& mood, int frame) {
    Rgba skin = mood == "angry" ? hex("ff7a45") : (mood == "sad" ? hex("8fc0ff") : hex("ffd24a"));
    if (mood == "angry" && frame == 2) ctr.x += r * 0.06f;
    disc(c, ctr, r, hex("3a2a10"));
    disc(c, ctr, r * 0.93f, skin);
    Rgba ink = hex("2a1a08");
    float ex = r * 0.36f, ey = ctr.y - r * 0.18f, lw = std::max(1.f, r * 0.07f);
    if (mood == "angry") {
        disc(c, {ctr.x - ex, ey + r * 0.05f}, r * 0.11f, ink);
        disc(c, {ctr.x + ex, ey + r * 0.05f}, r * 0.11f, ink);
        segment(c, {ctr.x - ex - r * 0.2f, ey - r * 0.22f}, {ctr.x - ex + r * 0.16f, ey - r * 0.08f}, lw,
                ink);
        segment(c, {ctr.x + ex + r * 0.2f, ey - r * 0.22f}, {ctr.x + ex - r * 0.16f, ey - r * 0.08f}, lw,
                ink);
        arc(c, {ctr.x, ctr.y + r * 0.62f}, r * 0.32f, -kPi * 0.8f, -kPi * 0.2f, lw, ink);
        if (frame == 2) {
            for (int k = -1; k <= 1; k += 2)
                polygon(c, star({ctr.x + k * r * 0.62f, ctr.y - r * 0.72f}, r * 0.2f, r * 0.07f, 4),
                        hex("ff2020"));
        }
    } else if (mood == "sad") {
        arc(c, {ctr.x - ex, ey}, r * 0.13f, kPi * 0.15f, kPi * 0.85f, lw, ink);
        arc(c, {ctr.x + ex, ey}, r * 0.13f, kPi * 0.15f, kPi * 0.85f, lw, ink);
        arc(c, {ctr.x, ctr.y + r * 0.62f}, r * 0.3f, -kPi * 0.8f, -kPi * 0.2f, lw, ink);
        float tearY = ey + r * (0.2f + 0.18f * (frame - 1));
        Vec tear{ctr.x - ex, tearY};
        c.fill(
            tear.x - r, tear.y - r, tear.x + r, tear.y + r,
            [=](Vec p) {
                return std::min(sdCircle(p, tear, r * 0.1f),
                                sdPolygon(p, {{tear.x - r * 0.09f, tear.y - r * 0.03f},
                                              {tear.x, tear.y - r * 0.22f},
                                              {tear.x + r * 0.09f, tear.y - r * 0.03f}}));
            },
            hex("3a8aff"));
    } else if (mood == "wow") {
        disc(c, {ctr.x - ex, ey}, r * 0.16f, hex("ffffff"));
        disc(c, {ctr.x + ex, ey}, r * 0.16f, hex("ffffff"));
        disc(c, {ctr.x - ex, ey}, r * 0.08f, ink);
        disc(c, {ctr.x + ex, ey}, r * 0.08f, ink);
        float mouth = frame == 2 ? 0.24f : 0.16f;
        c.fill(
            ctr.x - r, ctr.y, ctr.x + r, ctr.y + r,
            [=](Vec p) {
                return sdEllipse(p, {ctr.x, ctr.y + r * 0.42f}, r * mouth * 0.8f, r * mouth);
            },
            ink);
    } else {
        arc(c, {ctr.x - ex, ey + r * 0.05f}, r * 0.13f, -kPi * 0.85f, -kPi * 0.15f, lw, ink);
        if (frame == 2)
            segment(c, {ctr.x + ex - r * 0.13f, ey}, {ctr.x + ex + r * 0.13f, ey}, lw, ink);  // a wink
        else
            arc(c, {ctr.x + ex, ey + r * 0.05f}, r * 0.13f, -kPi * 0.85f, -kPi * 0.15f, lw, ink);
        c.fill(
            ctr.x - r, ctr.y, ctr.x + r, ctr.y + r,
            [=](Vec p) {
                float d = sdCircle(p, {ctr.x, ctr.y + r * 0.12f}, r * 0.5f);
                return std::max(d, ctr.y + r * 0.18f - p.y);
            },
            ink);
        c.fill(
            ctr.x - r, ctr.y, ctr.x + r, ctr.y + r,
            [=](Vec p) {
                return sdEllipse(p, {ctr.x, ctr.y + r * 0.52f}, r * 0.22f, r * 0.08f);
            },
            hex("ff6a6a"));
        disc(c, {ctr.x - r * 0.62f, ctr.y + r * 0.2f}, r * 0.12f, hex("ff8a8a80"));
        disc(c, {ctr.x + r * 0.62f, ctr.y + r * 0.2f}, r * 0.12f, hex("ff8a8a80"));
    }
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
    std::vector<float> tx;  // from the left; empty: the box centre
    std::vector<float> ty;  // from the bottom; empty: the box centre
    Box box{0, 0, 0, 0};
};

}  // namespace

namespace {

class TextDrawer {
  public:
    TextDrawer(Fonts& fonts, Canvas& canvas) : fonts_(fonts), c_(canvas) {}

    void label(const std::string& text, const LabelStyle& st) {
        if (text.empty()) return;
        requireGlyphs(text);
        std::vector<std::string> lines = split(text, '\n');
        const float H = static_cast<float>(c_.height());
        const size_t n = lines.size();

        // Line centres (y down) and the room each line has.
        std::vector<float> yc(n);
        float lineRoom;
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
        float x = st.tx.empty() ? st.box.cx() : st.tx[0];
        float room;
        if (st.align == 'l')
            room = st.box.x1 - x - 4;
        else if (st.align == 'r')
            room = x - st.box.x0 - 4;
        else
            room = 2 * std::min(x - st.box.x0, st.box.x1 - x) - 8;

        int size = fitSize(lines, room, lineRoom * 0.95f, st.maxSize);
        for (size_t i = 0; i < n; ++i) {
            std::vector<std::string> cols = split(lines[i], '\t');
            if (cols.size() == 1) {
                line(cols[0], size, x, yc[i], st.align, st);
            } else {
                float colW = st.box.w() / cols.size();
                for (size_t k = 0; k < cols.size(); ++k)
                    line(cols[k], size, st.box.x0 + colW * (k + 0.5f), yc[i], 'c', st);
            }
        }
    }

    // A single glyph in a digit cell: the row's glyphs share a font size and a baseline, so
    // the characters of a number line up; the comma and the point sit on the baseline.
    void glyph(const std::string& text, Rgba colour, Rgba outline) {
        requireGlyphs(text);
        const int W = c_.width(), H = c_.height();
        int size = std::max(6, H);
        TTF_Font* font = nullptr;
        Ink zero;
        for (; size > 5; --size) {
            font = need(size, 0);
            SDL_Surface* s = TTF_RenderUTF8_Blended(font, "0", SDL_Color{255, 255, 255, 255});
            if (!s) throw BadItem{TTF_GetError()};
            zero = inkOf(s);
            SDL_FreeSurface(s);
            if (zero.bottom - zero.top <= H * 0.8f) break;
        }
        int baseline = (H + (zero.bottom - zero.top)) / 2;  // y of the digits' bottom edge
        int shift = zero.bottom;                            // from a rendering's top to the baseline
        // A glyph wider than its cell (%, currency signs) is drawn smaller on the same baseline.
        for (int s2 = size; s2 > 5; --s2) {
            TTF_Font* f = need(s2, 0);
            SDL_Surface* fill = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
            if (!fill) throw BadItem{TTF_GetError()};
            Ink ink = inkOf(fill);
            if (ink.right - ink.left > W * 0.94f && s2 > 6) {
                SDL_FreeSurface(fill);
                continue;
            }
            int zeroBottom = s2 == size ? shift : inkBottomOfZero(s2);
            int x = static_cast<int>(std::lround(W / 2.f - (ink.left + ink.right) / 2.f));
            int y = baseline - zeroBottom;
            if (text == "-" || text == "+" || text == "×") y = H / 2 - (ink.top + ink.bottom) / 2;
            int o = std::max(1, s2 / 16);
            SDL_Surface* edge =
                TTF_RenderUTF8_Blended(need(s2, o), text.c_str(), SDL_Color{255, 255, 255, 255});
            if (edge) {
                c_.drawAlphaSurface(edge, x - o, y - o, outline);
                SDL_FreeSurface(edge);
            }
            c_.drawAlphaSurface(fill, x, y, colour);
            SDL_FreeSurface(fill);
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

    int inkBottomOfZero(int size) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(need(size, 0), "0", SDL_Color{255, 255, 255, 255});
        if (!s) throw BadItem{TTF_GetError()};
        int b = inkOf(s).bottom;
        SDL_FreeSurface(s);
        return b;
    }

    int fitSize(const std::vector<std::string>& lines, float room, float lineRoom, int maxSize) {
        for (int size = maxSize; size > 6; --size) {
            TTF_Font* f = need(size, 0);
            if (TTF_FontAscent(f) * 1.0f > lineRoom) continue;
            bool fits = true;
            for (const std::string& l : lines) {
                std::vector<std::string> cols = split(l, '\t');
                float limit = cols.size() > 1 ? (room + 8) / cols.size() - 12 : room;
                for (const std::string& part : cols) {
                    int w = 0, h = 0;
                    TTF_SizeUTF8(f, part.c_str(), &w, &h);
                    if (w > limit) fits = false;
                }
            }
            if (fits) return size;
        }
        return 6;
    }

    void line(const std::string& text, int size, float x, float yc, char align, const LabelStyle& st) {
        if (text.empty()) return;
        TTF_Font* f = need(size, 0);
        SDL_Surface* fill = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
        if (!fill) throw BadItem{TTF_GetError()};
        Ink ink = inkOf(fill);
        float left = align == 'l' ? x : (align == 'r' ? x - fill->w : x - fill->w / 2.f);
        int ix = static_cast<int>(std::lround(left));
        int iy = static_cast<int>(std::lround(yc - (ink.top + ink.bottom) / 2.f));
        if (st.outline.a > 0) {
            int o = std::max(1, size / 14);
            SDL_Surface* edge =
                TTF_RenderUTF8_Blended(need(size, o), text.c_str(), SDL_Color{255, 255, 255, 255});
            if (edge) {
                c_.drawAlphaSurface(edge, ix - o, iy - o, st.outline);
                SDL_FreeSurface(edge);
            }
        }
        c_.drawAlphaSurface(fill, ix, iy, st.colour);
        SDL_FreeSurface(fill);
    }

    Fonts& fonts_;
    Canvas& c_;
};

LabelStyle labelStyle(const Item& item, const Canvas& c, Rgba colour, int size) {
    LabelStyle st;
    st.colour = colourOpt(item, "tc", colour);
    st.outline = colourOpt(item, "oc", hex("000000c8"));
    st.maxSize = static_cast<int>(numberOpt(item, "fs", static_cast<float>(size)));
    std::string al = textOpt(item, "al", "c");
    if (al != "l" && al != "c" && al != "r") throw BadItem{"al must be l, c or r"};
    st.align = al[0];
    st.tx = numbersOpt(item, "tx");
    st.ty = numbersOpt(item, "ty");
    st.box = {0, 0, static_cast<float>(c.width()), static_cast<float>(c.height())};
    return st;
}

}  // namespace

const std::vector<std::string>& Painter::kinds() {
    static const std::vector<std::string> k = {
        "bg",      "glow",     "plate",  "outline", "button",    "tab",     "text",      "target",
        "lock",    "knife",    "blade",  "digit",   "icon",      "avatar",  "ring",      "flag",
        "spinner", "emoticon", "shadow", "bar",     "coins",     "spark",   "wheel",     "bulbs",
        "toggle",  "badge",    "pack",   "topbar",  "bottombar", "counter", "shopbutton"};
    return k;
}

const std::vector<std::string>& Painter::optionKeys() {
    static const std::vector<std::string> k = {"c",    "c2", "tc",  "oc", "fs",    "tx",   "ty",   "al",
                                               "rect", "g",  "row", "n",  "shape", "mood", "style"};
    return k;
}

bool Painter::paint(const Item& item, Canvas& c, std::string& error) {
    try {
        const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
        const std::string& kind = item.kind;
        const std::string style = textOpt(item, "style");
        const std::string shape = textOpt(item, "shape");
        const int n = static_cast<int>(numberOpt(item, "n", 1));
        const float s = std::min(W, H);
        TextDrawer text(fonts_, c);
        bool labelDone = false;

        auto icon = [&](const std::string& which, Vec ctr, float r) {
            if (which == "coin")
                coinIcon(c, ctr, r);
            else if (which == "gem")
                gemIcon(c, ctr, r);
            else if (which == "energy")
                energyIcon(c, ctr, r);
            else if (which == "plus")
                plusIcon(c, ctr, r);
            else if (which == "check")
                checkIcon(c, ctr, r);
            else if (which == "wheel")
                wheelIcon(c, ctr, r, 8);
            else if (which == "face")
                face(c, ctr, r, "smile", 1);
            else if (which == "star") {
                polygonOutlined(c, star(ctr, r, r * 0.45f, 5), hex("ffd24a"), hex("6a4a08"),
                                std::max(1.f, r * 0.06f));
            } else if (which == "alarm") {
                disc(c, ctr, r, hex("ffffff"));
                disc(c, ctr, r * 0.85f, hex("e02020"));
                segment(c, {ctr.x, ctr.y - r * 0.5f}, {ctr.x, ctr.y + r * 0.12f}, r * 0.13f, hex("ffffff"));
                disc(c, {ctr.x, ctr.y + r * 0.45f}, r * 0.13f, hex("ffffff"));
            } else if (which == "knife") {
                knife(c, {ctr.x - r * 0.7f, ctr.y + r * 0.7f}, {ctr.x + r * 0.75f, ctr.y - r * 0.75f},
                      r * 0.45f, 0.38f, "basic", hex("dfe6ee"), hex("8a5a2b"));
            } else {
                throw BadItem{"unknown icon shape '" + which + "'"};
            }
        };

        if (kind == "bg") {
            // A calm vertical gradient: c at the top row, c2 at the bottom row.
            Rgba top = colourOpt(item, "c", hex("22405f")), bottom = colourOpt(item, "c2", hex("0c1826"));
            for (int y = 0; y < c.height(); ++y) {
                float t = c.height() > 1 ? static_cast<float>(y) / (c.height() - 1) : 0;
                Rgba row = mix(top, bottom, t);
                for (int x = 0; x < c.width(); ++x) c.blend(x, y, row, 1);
            }
        } else if (kind == "glow" || kind == "shadow") {
            std::vector<float> g = numbersOpt(item, "g");
            if (g.size() != 3) throw BadItem{"g needs x,y,r"};
            Vec ctr{g[0], H - g[1]};
            Rgba col = colourOpt(item, "c", hex("ffffff80"));
            if (kind == "glow") {
                radialGlow(c, ctr, g[2], col, style == "rays");
            } else {
                float rx = g[2], ry = style == "disc" ? g[2] : g[2] * 0.2f;
                c.fill(
                    ctr.x - rx, ctr.y - ry, ctr.x + rx, ctr.y + ry,
                    [=](Vec p) { return sdEllipse(p, ctr, rx, ry); },
                    [=](Vec p) {
                        float k = std::hypot((p.x - ctr.x) / rx, (p.y - ctr.y) / ry);
                        float a = std::clamp((1 - k) / 0.45f, 0.f, 1.f);
                        return withAlpha(col, col.a * a);
                    });
            }
        } else if (kind == "plate" || kind == "outline") {
            Box b = rectOpt(item, c, kind == "plate" && !item.option("rect") ? 2 : 0);
            Rgba fill = colourOpt(item, "c", hex("203a58f0"));
            Rgba edge = colourOpt(item, "c2", hex("8fb3d9"));
            float radius = std::min(18.f, std::min(b.w(), b.h()) / 4);
            if (kind == "plate") {
                roundRectGradient(c, b, radius, shade(fill, 1.12f), shade(fill, 0.88f));
                roundRectBorder(c, b, radius, std::max(2.f, std::min(4.f, s / 40)), edge);
            } else {
                if (item.option("c2")) roundRect(c, b, radius, edge);  // an outline may carry a fill
                roundRectBorder(c, b, radius, std::max(2.f, std::min(5.f, s / 25)), fill);
            }
        } else if (kind == "button" || kind == "tab" || kind == "shopbutton") {
            Rgba col = colourOpt(item, "c", hex("3f7fc0"));
            bool selected = style == "selected";
            Box b = {2, 2, W - 2, H - 2};
            float radius = kind == "tab" ? std::min(12.f, s / 6) : std::min(22.f, s / 3.2f);
            roundRect(c, b, radius, shade(col, 0.45f));
            Box in{b.x0 + 3, b.y0 + 3, b.x1 - 3, b.y1 - 3};
            roundRectGradient(c, in, radius - 3, shade(col, selected ? 1.45f : 1.22f),
                              shade(col, selected ? 1.0f : 0.78f));
            // A gloss band across the upper part.
            roundRect(c, {in.x0 + 4, in.y0 + 2, in.x1 - 4, in.y0 + in.h() * 0.42f}, radius - 5,
                      hex("ffffff26"));
            if (selected) roundRect(c, {in.x0 + 10, in.y1 - 7, in.x1 - 10, in.y1 - 2}, 2, hex("ffe040"));
            LabelStyle st = labelStyle(item, c, hex("ffffff"), 40);
            st.box = {in.x0 + 4, in.y0 + 2, in.x1 - 4, in.y1 - 2};
            if (kind == "shopbutton") {
                icon(shape, {W / 2, H * 0.4f}, std::min(W, H) * 0.26f);
                if (st.ty.empty()) st.ty = {H * 0.17f};
                st.maxSize = std::min(st.maxSize, 32);
            } else if (!shape.empty()) {
                // An icon on the left, the label beside it.
                float r = std::min(in.h() * 0.36f, in.w() * 0.2f);
                icon(shape, {in.x0 + 6 + r, in.cy()}, r);
                st.box.x0 = in.x0 + 10 + 2 * r;
            }
            text.label(item.label, st);
            labelDone = true;
        } else if (kind == "text") {
            // The label alone, drawn below.
        } else if (kind == "badge") {
            LabelStyle st = labelStyle(item, c, hex("ffffff"), 24);
            float cx = st.tx.empty() ? W / 2 : st.tx[0], cy = st.ty.empty() ? H / 2 : H - st.ty[0];
            Box b{cx - 62, cy - 22, cx + 62, cy + 22};
            Rgba col = colourOpt(item, "c", hex("d04a3a"));
            roundRect(c, b, 10, shade(col, 0.5f));
            roundRect(c, {b.x0 + 2, b.y0 + 2, b.x1 - 2, b.y1 - 2}, 8, col);
            st.box = {b.x0 + 4, b.y0, b.x1 - 4, b.y1};
            st.tx = {cx};
            st.ty = {H - cy};
            text.label(item.label, st);
            labelDone = true;
        } else if (kind == "target") {
            // A wooden disc: bark rim, tree rings, painted circles, a knot so that turning shows.
            Vec ctr{W / 2, H / 2};
            float R = s / 2 - 2;
            Rgba wood = colourOpt(item, "c", hex("c8904e")), dark = colourOpt(item, "c2", hex("8a5a2b"));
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
            if (n > 0) {
                LabelStyle st = labelStyle(item, c, hex("fff0d8c0"), static_cast<int>(R * 0.16f));
                st.outline = hex("3a200cb0");
                st.ty = {H / 2 + R * 0.64f};
                text.label(std::to_string(n), st);
            }
        } else if (kind == "lock") {
            Rgba col = colourOpt(item, "c", hex("000000a8")), metal = colourOpt(item, "c2", hex("d0d0d0"));
            if (std::fabs(W - H) < 2)
                disc(c, {W / 2, H / 2}, s / 2 - 2, col);
            else
                roundRect(c, {2, 2, W - 2, H - 2}, 16, col);
            lockIcon(c, {W / 2, H / 2 - s * 0.06f}, s * 0.5f, metal);
        } else if (kind == "knife") {
            // Catalogue knife, blade up: the point at the top row, the handle's end at the bottom.
            Rgba blade = colourOpt(item, "c", hex("d8e0e8")), handle = colourOpt(item, "c2", hex("8a5a2b"));
            knife(c, {W / 2, H - 2}, {W / 2, 2}, W - 4, 0.4f, style, blade, handle);
        } else if (kind == "blade") {
            Rgba blade = colourOpt(item, "c", hex("d8e0e8")), handle = colourOpt(item, "c2", hex("8a5a2b"));
            bool mirror = style.size() > 7 && style.compare(style.size() - 7, 7, "-mirror") == 0;
            std::string base = mirror ? style.substr(0, style.size() - 7) : style;
            auto mx = [&](float x) { return mirror ? W - x : x; };
            if (base == "clash") {
                // Held at the lower end; the two sheets' knives cross above the pivot.
                knife(c, {mx(22), H - 8}, {mx(138), 8}, 46, 0.27f, "basic", blade, handle);
            } else if (base == "logo") {
                knife(c, {mx(40), H - 50}, {mx(214), H - 224}, 48, 0.36f, "basic", blade, handle);
            } else {
                throw BadItem{"blade style must be clash, logo or their -mirror"};
            }
        } else if (kind == "digit") {
            Rgba col = colourOpt(item, "c", hex("ffffff"));
            float lum = 0.3f * col.r + 0.59f * col.g + 0.11f * col.b;
            Rgba edge = colourOpt(item, "oc", lum < 0.35f ? hex("ffffffd0") : hex("000000c8"));
            text.glyph(item.label, col, edge);
            labelDone = true;
        } else if (kind == "icon") {
            Box b = rectOpt(item, c, 0);
            float r = std::min(b.w(), b.h()) / 2 - 1;
            icon(shape, {b.cx(), b.cy()}, r);
        } else if (kind == "avatar") {
            Vec ctr{W / 2, H / 2};
            float R = s / 2 - 1;
            Rgba back = colourOpt(item, "c", hex("6f8fb0")), fig = colourOpt(item, "c2", hex("dde8f4"));
            disc(c, ctr, R, back);
            c.fill(
                0, 0, W, H,
                [=](Vec p) {
                    float head = sdCircle(p, {ctr.x, ctr.y - R * 0.18f}, R * 0.3f);
                    float body = sdEllipse(p, {ctr.x, ctr.y + R * 0.78f}, R * 0.62f, R * 0.5f);
                    return std::max(std::min(head, body), sdCircle(p, ctr, R - 1));
                },
                fig);
        } else if (kind == "ring") {
            Vec ctr{W / 2, H / 2};
            Rgba col = colourOpt(item, "c", hex("3f8fff"));
            if (style == "dashed") {
                float r = s / 2 - 10;
                for (int k = 0; k < 16; ++k) {
                    float a0 = k * 2 * kPi / 16;
                    arc(c, ctr, r, a0, a0 + kPi / 16, 5, col);
                }
                for (int k = 0; k < 4; ++k) {
                    float a = k * kPi / 2 + kPi / 4;
                    polygon(c, star({ctr.x + r * std::cos(a), ctr.y + r * std::sin(a)}, 12, 4, 4), col);
                }
            } else if (style == "thick") {
                float r = s / 2 - 16;
                ringShape(c, ctr, r, 15, shade(col, 0.5f));
                ringShape(c, ctr, r, 12, col);
                ringShape(c, ctr, r - 6, 2, shade(col, 1.3f));
                // The pointer at the top: the segment under it is the prize.
                polygonOutlined(c, {{ctr.x - 22, 2}, {ctr.x + 22, 2}, {ctr.x, 52}}, hex("e83a2a"),
                                hex("5a0a0a"), 2);
            } else {
                float hw = std::max(3.f, s * 0.04f);
                ringShape(c, ctr, s / 2 - hw - 1, hw + 1, shade(col, 0.45f));
                ringShape(c, ctr, s / 2 - hw - 1, hw - 1, col);
            }
        } else if (kind == "bar") {
            Rgba fill = colourOpt(item, "c", hex("0a1422")), edge = colourOpt(item, "c2", hex("8fb3d9"));
            Box b{1, 1, W - 1, H - 1};
            roundRect(c, b, H / 2, edge);
            roundRectGradient(c, {b.x0 + 2, b.y0 + 2, b.x1 - 2, b.y1 - 2}, H / 2 - 2, shade(fill, 1.3f),
                              shade(fill, 0.85f));
        } else if (kind == "coins") {
            // One cluster of the pile; the six clusters together build the whole pile.
            static const float spots[6][2] = {{34, 30}, {69, 30}, {104, 30}, {51, 60}, {86, 60}, {69, 90}};
            int k = std::clamp(n, 1, 6) - 1;
            Vec base{spots[k][0] * W / 138, H - spots[k][1] * H / 120};
            float r = W * 0.16f;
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
                    [=](Vec p) { return std::fabs(sdEllipse(p, ctr, r * 0.66f, r * 0.25f)) - 1; },
                    hex("c8901a"));
            }
        } else if (kind == "spark") {
            Vec ctr{W / 2, H / 2};
            Rgba outer = colourOpt(item, "c", hex("fff080")), core = colourOpt(item, "c2", hex("ffffff"));
            radialGlow(c, ctr, s / 2, withAlpha(outer, 0.7f), false);
            polygon(c, star(ctr, s * 0.48f, s * 0.12f, 8, 0), outer);
            polygon(c, star(ctr, s * 0.3f, s * 0.08f, 4, -kPi / 4), core);
            disc(c, ctr, s * 0.08f, core);
        } else if (kind == "wheel") {
            wheelIcon(c, {W / 2, H / 2}, s / 2 - 1, n > 1 ? n : 8);
        } else if (kind == "bulbs") {
            Vec ctr{W / 2, H / 2};
            float r = s / 2 - 12;
            for (int k = 0; k < 24; ++k) {
                float a = k * 2 * kPi / 24 - kPi / 2;
                Vec b{ctr.x + r * std::cos(a), ctr.y + r * std::sin(a)};
                bool lit = (k % 2) == (n % 2);
                if (lit) radialGlow(c, b, 20, hex("fff6a0c0"), false);
                disc(c, b, 8, lit ? hex("fffbe0") : hex("8a7030"));
            }
        } else if (kind == "toggle") {
            bool on = style == "on";
            Rgba col = colourOpt(item, "c", on ? hex("3f9b4f") : hex("5a6a80"));
            Box b{3, 3, W - 3, H - 3};
            roundRect(c, b, b.h() / 2, shade(col, 0.45f));
            roundRectGradient(c, {b.x0 + 3, b.y0 + 3, b.x1 - 3, b.y1 - 3}, b.h() / 2 - 3, shade(col, 1.2f),
                              shade(col, 0.85f));
            float kr = b.h() / 2 - 5;
            Vec knob{on ? b.x1 - kr - 6 : b.x0 + kr + 6, H / 2};
            disc(c, knob, kr + 1, hex("30303080"));
            disc(c, knob, kr, hex("f4f4f4"));
            LabelStyle st = labelStyle(item, c, hex("ffffff"), 30);
            st.box =
                on ? Box{b.x0 + 8, b.y0, knob.x - kr - 4, b.y1} : Box{knob.x + kr + 4, b.y0, b.x1 - 8, b.y1};
            text.label(item.label, st);
            labelDone = true;
        } else if (kind == "pack") {
            // A pack picture on the left of the tile (the game writes the amount on the right).
            static const float spots[6][3] = {{95, 140, 62}, {70, 160, 50},  {120, 115, 50},
                                              {60, 105, 42}, {130, 165, 42}, {100, 80, 40}};
            int count = std::clamp(n, 1, 6);
            for (int k = count - 1; k >= 0; --k) {
                Vec ctr{spots[k][0], H - spots[k][1]};
                float r = spots[k][2] * (0.8f + 0.04f * count);
                icon(shape, ctr, r);
            }
        } else if (kind == "topbar") {
            // The bar is the top 80 rows of a full-canvas picture.
            Rgba low = colourOpt(item, "c", hex("1a2b40")), high = colourOpt(item, "c2", hex("3d6690"));
            for (int y = 0; y < 80 && y < c.height(); ++y) {
                Rgba row = mix(high, low, y / 79.f);
                for (int x = 0; x < c.width(); ++x) c.blend(x, y, row, 1);
            }
            for (int y = 77; y < 80 && y < c.height(); ++y)
                for (int x = 0; x < c.width(); ++x) c.blend(x, y, hex("8fb3d9"), 1);
        } else if (kind == "bottombar") {
            Rgba bar = colourOpt(item, "c", hex("1a2b40"));
            int shadow = c.height() - 126;
            for (int y = 0; y < c.height(); ++y) {
                Rgba row = y < shadow ? withAlpha(hex("000000"), 0.55f * y / std::max(1, shadow)) : bar;
                for (int x = 0; x < c.width(); ++x) c.blend(x, y, row, 1);
            }
        } else if (kind == "counter") {
            // A lobby counter: an icon, a dark field for the number, and a "+" in the last 45 pixels.
            Rgba field = colourOpt(item, "c", hex("10203ac0"));
            roundRect(c, {H * 0.45f, 6, W - 2, H - 6}, (H - 12) / 2, hex("8fb3d9"));
            roundRect(c, {H * 0.45f + 2, 8, W - 4, H - 8}, (H - 16) / 2, field);
            icon(shape, {H / 2, H / 2}, H / 2 - 3);
            plusIcon(c, {W - 22, H / 2}, 15);
        } else if (kind == "emoticon") {
            std::string mood = textOpt(item, "mood", "smile");
            if (mood != "angry" && mood != "sad" && mood != "wow" && mood != "smile")
                throw BadItem{"mood must be angry, sad, wow or smile"};
            if (!item.option("n")) {
                // The small button of the emoticon panel.
                roundRect(c, {2, 2, W - 2, H - 2}, 16, hex("0a1422"));
                roundRectGradient(c, {4, 4, W - 4, H - 4}, 14, hex("4a6a90"), hex("2b4a6b"));
                face(c, {W / 2, H / 2}, s * 0.38f, mood, 1);
            } else {
                face(c, {W / 2, H / 2}, s * 0.44f, mood, n);
            }
        } else if (kind == "spinner") {
            // Twelve dots fading round a solid centre, so the centre looks the same at any angle.
            Vec ctr{W / 2, H / 2};
            Rgba col = colourOpt(item, "c", hex("ffffff"));
            for (int k = 0; k < 12; ++k) {
                float a = k * 2 * kPi / 12 - kPi / 2;
                disc(c, {ctr.x + s * 0.38f * std::cos(a), ctr.y + s * 0.38f * std::sin(a)}, s * 0.075f,
                     withAlpha(col, 0.2f + 0.8f * k / 11.f));
            }
            disc(c, ctr, s * 0.17f, col);
        } else if (kind == "flag") {
            if (style == "kr") {
                c.fillAll(hex("ffffff"));
                Vec ctr{W / 2, H / 2};
                float r = H * 0.25f;
                c.fill(
                    0, 0, W, H, [=](Vec p) { return sdCircle(p, ctr, r); },
                    [=](Vec p) {
                        return p.y < ctr.y + 3 * std::sin((p.x - ctr.x) / r * kPi) ? hex("cd2e3a")
                                                                                   : hex("0047a0");
                    });
                // The four trigrams: three short bars across each diagonal.
                for (int k = 0; k < 4; ++k) {
                    Vec corner{k % 2 ? W * 0.8f : W * 0.2f, k < 2 ? H * 0.24f : H * 0.76f};
                    float dx = corner.x - ctr.x, dy = corner.y - ctr.y, len = std::hypot(dx, dy);
                    Vec d{dx / len, dy / len}, across{-d.y, d.x};
                    for (int bar = -1; bar <= 1; ++bar) {
                        Vec m{corner.x + d.x * bar * 3.2f, corner.y + d.y * bar * 3.2f};
                        segment(c, {m.x - across.x * 5, m.y - across.y * 5},
                                {m.x + across.x * 5, m.y + across.y * 5}, 0.9f, hex("000000"));
                    }
                }
            } else if (style == "us") {
                for (int y = 0; y < c.height(); ++y) {
                    int stripe = y * 13 / c.height();
                    Rgba row = stripe % 2 ? hex("ffffff") : hex("b22234");
                    for (int x = 0; x < c.width(); ++x) c.blend(x, y, row, 1);
                }
                roundRect(c, {0, 0, W * 0.42f, H * 7 / 13.f}, 0, hex("3c3b6e"));
                for (int row = 0; row < 4; ++row)
                    for (int col = 0; col < 5; ++col)
                        disc(c, {W * 0.05f + col * W * 0.08f, H * 0.06f + row * H * 0.12f}, 1.1f,
                             hex("ffffff"));
            } else if (style == "jp") {
                c.fillAll(hex("ffffff"));
                disc(c, {W / 2, H / 2}, H * 0.3f, hex("bc002d"));
            } else {
                c.fillAll(colourOpt(item, "c", hex("808080")));
            }
            roundRectBorder(c, {0, 0, W, H}, 0, 1, hex("00000060"));
            // The code in a corner tag, so every flag also says what it is.
            roundRect(c, {W - 30, H - 18, W - 1, H - 1}, 4, hex("000000a0"));
            LabelStyle st = labelStyle(item, c, hex("ffffff"), 14);
            st.outline = hex("00000000");
            st.box = {W - 30, H - 18, W - 1, H - 1};
            text.label(item.label, st);
            labelDone = true;
        } else {
            throw BadItem{"no drawing for kind '" + kind + "'"};
        }

        if (!labelDone && !item.label.empty()) {
            Rgba defaultColour = kind == "plate" ? hex("ffffff") : colourOpt(item, "c", hex("ffffff"));
            LabelStyle st = labelStyle(item, c, defaultColour, 40);
            text.label(item.label, st);
        }
        return true;
    } catch (const BadItem& bad) {
        error = bad.what;
        return false;
    }
}

}  // namespace assetgen
