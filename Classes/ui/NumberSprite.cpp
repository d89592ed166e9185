#include "ui/NumberSprite.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/SpriteFrame.h"

using namespace engine;

namespace {

struct StyleLook {
    const char* prefix;  // null: the style draws nothing
    const char* icon;    // null: no icon
};

StyleLook lookOf(int style) {
    switch (style) {
        case 1:
            return {"Money_Number_", nullptr};
        case 2:
            return {"Ch_Reward_Number_", nullptr};
        case 3:
            return {"Level_Number_", nullptr};
        case 4:
            return {"Player_number_", nullptr};
        case 5:
            return {"EntryFee_number_", nullptr};
        case 6:
            return {"Shop_Number_", "Icon_Gem_Small.png"};
        case 7:
            return {"Shop_Number_", "Icon_Coin_Small.png"};
        case 11:
            return {"Energy_Number_", nullptr};
        case 12:
            return {"Coin_Number_", nullptr};
        case 13:
            return {"Gem_Number_", nullptr};
        case 14:
            return {"Number_blue_", nullptr};
        case 15:
        case 16:
        case 17:
            return {"Shop_Number_", nullptr};
        case 18:
            return {"Money_Number_", nullptr};
        case 19:
            return {"Number_orange_", "Number_orange_x.png"};
        case 20:
            return {"Coin_Number_", "Icon_Coin_Small.png"};
        case 21:
            return {"Reward_Number_black_", "Reward_Number_coin.png"};
        case 23:
            return {"Energy_Number_", nullptr};
        default:
            return {nullptr, nullptr};
    }
}

SpriteFrame* frameNamed(const std::string& name) {
    return SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
}

// Shows a picture in a cell or icon. A picture the sheets lack (null) leaves it empty and of no
// size, as a cell that never showed anything, so a redraw never depends on what was drawn before.
bool showFrame(Sprite* sprite, SpriteFrame* frame) {
    if (frame) {
        sprite->setSpriteFrame(frame);
        return true;
    }
    sprite->setTextureRect(Rect());
    return false;
}

bool showFrame(Sprite* sprite, const std::string& name) {
    return showFrame(sprite, frameNamed(name));
}

constexpr int kSeparator = 256;  // the thousands separator: not a character of any text

// What is known of one style's pictures, by character (and kSeparator).
struct Glyph {
    RefPtr<SpriteFrame> frame;  // held, so a sheet change cannot leave it dangling
    bool known = false;
};
using GlyphTable = std::array<Glyph, kSeparator + 1>;

}  // namespace

struct NumberSprite::SharedPictures::Pictures {
    std::unordered_map<std::string, GlyphTable> byPrefix;
};

namespace {

NumberSprite::SharedPictures::Pictures* g_sharedPictures = nullptr;

// The pictures of one drawing's characters, "<prefix><character>.png" ("dot" for '.', "comma" for
// the separator), each looked up once however often it comes in the text, or once for all the
// drawings while a SharedPictures lives.
class GlyphFrames {
  public:
    explicit GlyphFrames(std::string_view prefix) : _prefix(prefix) {
        if (g_sharedPictures) _shared = &g_sharedPictures->byPrefix[std::string(prefix)];
    }

    // Null when the sheets lack the picture.
    SpriteFrame* frameFor(int glyph) {
        if (_shared) {
            Glyph& g = (*_shared)[static_cast<size_t>(glyph)];
            if (!g.known) {
                g.frame = lookUp(glyph);
                g.known = true;
            }
            return g.frame.get();
        }
        for (int i = 0; i < _count; ++i)
            if (_glyphs[i] == glyph) return _frames[i];
        SpriteFrame* frame = lookUp(glyph);
        if (_count < kKept) {
            _glyphs[_count] = glyph;
            _frames[_count] = frame;
            ++_count;
        }
        return frame;
    }

  private:
    static constexpr int kKept = 16;  // digits, sign, point, separator: more than a text holds

    SpriteFrame* lookUp(int glyph) {
        _name.assign(_prefix);
        if (glyph == kSeparator)
            _name += "comma";
        else if (glyph == '.')
            _name += "dot";
        else
            _name += static_cast<char>(glyph);
        _name += ".png";
        return frameNamed(_name);
    }

    std::string_view _prefix;
    std::string _name;
    GlyphTable* _shared = nullptr;
    int _glyphs[kKept] = {};
    SpriteFrame* _frames[kKept] = {};
    int _count = 0;
};

// A hidden cell (or icon) added to the widget.
Sprite* addCell(Sprite* widget) {
    Sprite* cell = Sprite::create();
    cell->setAnchorPoint(Vec2::ZERO);
    cell->setVisible(false);
    widget->addChild(cell);
    return cell;
}

// The cells and icon of a number widget, made once.
void makeCells(Sprite* widget, Sprite** cells, int count, Sprite*& icon) {
    widget->setCascadeOpacityEnabled(true);
    for (int i = 0; i < count; ++i) cells[i] = addCell(widget);
    icon = addCell(widget);
}

// A widget's cells by index; a widget that makes them on demand gets the missing one made (they
// are made in order, so the cells made are always cells 0..n-1).
struct Cells {
    Sprite* widget;
    Sprite** cells;
    Sprite* icon;  // null until made

    Sprite* at(int k) const {
        if (!cells[k]) {
            cells[k] = addCell(widget);
            // The icon draws over the cells, as it does when it is the last child made.
            if (icon) widget->reorderChild(icon, icon->getLocalZOrder());
        }
        return cells[k];
    }
};

// Puts the text's characters into the cells from the right, with a separator every three
// characters when commas is set. A missing picture still uses up its cell. Returns the number
// of cells used and adds the widths of the pictures found to total.
int fillCells(const Cells& cells, std::string_view prefix, std::string_view text, bool commas, float& total) {
    GlyphFrames frames(prefix);
    int used = 0;
    int sinceSeparator = 0;
    auto put = [&](int glyph) {
        Sprite* cell = cells.at(used);
        if (showFrame(cell, frames.frameFor(glyph))) {
            cell->setVisible(true);
            total += cell->getContentSize().width;
        }
        ++used;
        return used <= NumberSprite::kCells - 1;
    };
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        if (commas && sinceSeparator == 3) {
            if (!put(kSeparator)) break;
            sinceSeparator = 0;
        }
        if (!put(static_cast<unsigned char>(*it))) break;
        ++sinceSeparator;
    }
    return used;
}

void hideCells(Sprite** cells) {
    for (int k = 0; k < NumberSprite::kCells; ++k)
        if (cells[k]) cells[k]->setVisible(false);
}

// Sizes the widget to the row and packs the used cells from its right edge leftwards; returns
// the x left of the leftmost cell.
int layOut(Sprite* widget, Sprite** cells, int used, float total, float advance, Sprite* icon,
           bool withIcon) {
    float width = total * advance + (withIcon ? icon->getContentSize().width : 0);
    // A cell 0 never made is one that never showed anything: no height.
    widget->setContentSize(Size(width, cells[0] ? cells[0]->getContentSize().height : 0));
    for (int k = 0; k < NumberSprite::kCells; ++k)
        if (cells[k]) cells[k]->setAnchorPoint(Vec2(1, 0));
    int x = static_cast<int>(width);
    for (int k = 0; k < used; ++k) {
        cells[k]->setPosition(static_cast<float>(x), 0);
        x = static_cast<int>(static_cast<float>(x) - cells[k]->getContentSize().width * advance);
    }
    return x;
}

}  // namespace

// --- NumberSprite ---

NumberSprite::SharedPictures::SharedPictures() {
    if (g_sharedPictures) return;
    _pictures = std::make_unique<Pictures>();
    g_sharedPictures = _pictures.get();
}

NumberSprite::SharedPictures::~SharedPictures() {
    if (_pictures) g_sharedPictures = nullptr;
}

NumberSprite::~NumberSprite() = default;

NumberSprite* NumberSprite::createSprite() {
    auto* widget = new NumberSprite();
    if (!widget->init()) {
        delete widget;
        return nullptr;
    }
    makeCells(widget, widget->cells, kCells, widget->icon);
    widget->autorelease();
    return widget;
}

NumberSprite* NumberSprite::createSpriteWithCellsOnDemand() {
    auto* widget = new NumberSprite();
    if (!widget->init()) {
        delete widget;
        return nullptr;
    }
    widget->setCascadeOpacityEnabled(true);
    widget->autorelease();
    return widget;
}

void NumberSprite::setData(int newStyle, int newAlign, uint32_t newValue, bool newCommas, float newAdvance) {
    value = newValue;
    style = newStyle;
    align = newAlign;
    commas = newCommas;
    advance = newAdvance;
    hasIcon = false;
    StyleLook look = lookOf(style);
    if (look.icon) {
        hasIcon = true;
        if (!icon) icon = addCell(this);
        showFrame(icon, look.icon);
    }
    hideCells(cells);
    float total = 0;
    int used = 0;
    if (look.prefix) {
        char text[16];
        // Printed as a signed number: values of 2^31 and more come out with a minus sign.
        char* end = std::to_chars(text, text + sizeof text, static_cast<int32_t>(value)).ptr;
        used = fillCells(Cells{this, cells, icon}, look.prefix, std::string_view(text, end - text), commas,
                         total);
    }
    int x = layOut(this, cells, used, total, advance, icon, hasIcon);
    if (hasIcon) {
        icon->setAnchorPoint(Vec2(1, 0));
        icon->setPosition(static_cast<float>(x), 0);
        icon->setVisible(true);
    }
}

// --- NumberSprite2 ---

NumberSprite2::~NumberSprite2() = default;

NumberSprite2* NumberSprite2::createSprite() {
    auto* widget = new NumberSprite2();
    if (!widget->init()) {
        delete widget;
        return nullptr;
    }
    makeCells(widget, widget->cells, kCells, widget->icon);
    widget->setCascadeOpacityEnabled(false);
    widget->autorelease();
    return widget;
}

void NumberSprite2::setData(int newStyle, int newAlign, float price, bool newCommas, float newAdvance) {
    priceStyle = newStyle;
    align = newAlign;
    commas = newCommas;
    advance = newAdvance;
    hasIcon = true;
    const std::string prefix = "Shop_Number_";
    hideCells(cells);
    char text[48];
    const char* iconFrame;
    bool separators = commas;
    if (priceStyle == PriceDollar) {
        iconFrame = "Shop_Number_dollar.png";
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(price));
        separators = false;
    } else {
        iconFrame = priceStyle == PriceWon ? "Shop_Number_won.png" : "Shop_Number_yen.png";
        // Truncated toward zero; a price beyond the int range is held at its edge.
        double whole = std::clamp(static_cast<double>(price), -2147483648.0, 2147483647.0);
        std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(whole));
    }
    showFrame(icon, iconFrame);
    float total = 0;
    int used = fillCells(Cells{this, cells, icon}, prefix, text, separators, total);
    int x = layOut(this, cells, used, total, advance, icon, true);
    icon->setAnchorPoint(Vec2(1, 0));
    icon->setPosition(static_cast<float>(x), 0);
    icon->setVisible(true);
}
