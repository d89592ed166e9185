// Numbers drawn with digit pictures from the sprite sheets, one picture per character.
// NumberSprite draws a non-negative integer in a NumberStyle (optionally with thousands
// separators and an icon on its left); NumberSprite2 draws a cash price with a currency sign.
//
// A widget has at most 13 cells, one per character (separators included), filled from the right;
// a character whose picture the sheets lack still takes its cell but shows nothing and adds no
// width. The widget is as wide as the pictures shown, times the advance, plus the icon.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Sprite.h"

// The look of a NumberSprite (its digit pictures and icon).
enum NumberStyle : int32_t {
    NumberMoney = 1,
    NumberChannelReward = 2,
    NumberLevel = 3,
    NumberPlayers = 4,
    NumberEntryFee = 5,
    NumberShopGem = 6,
    NumberShopCoin = 7,
    NumberEnergyPack = 11,
    NumberCoinPack = 12,
    NumberGemPack = 13,
    NumberKnifeSpeed = 14,
    NumberProfile = 15,
    NumberDailyBonus = 16,
    NumberWheel = 17,
    NumberRanking = 18,
    NumberKnifeUses = 19,
    NumberStake = 20,
    NumberPrize = 21,
    NumberEnergyCost = 23,
};

// The currency of a NumberSprite2.
enum PriceStyle : int32_t {
    PriceDollar = 8,
    PriceWon = 9,
    PriceYen = 10,
};

class NumberSprite : public engine::Sprite {
  public:
    static constexpr int kCells = 13;

    // While one lives, the number widgets (of both kinds) look each picture of a style up once
    // and share it, instead of once per character of every value: for building a list of
    // hundreds of numbers. The sprite sheets must not change while it lives. An inner one made
    // while another lives shares the outer one's pictures.
    class SharedPictures {
      public:
        SharedPictures();
        ~SharedPictures();
        SharedPictures(const SharedPictures&) = delete;
        SharedPictures& operator=(const SharedPictures&) = delete;

        struct Pictures;

      private:
        std::unique_ptr<Pictures> _pictures;  // null for an inner one
    };

    // A widget with its 13 cells and its icon made at once: none of them is ever null.
    static NumberSprite* createSprite();
    // A widget for screens that show hundreds of numbers: it makes a cell, or the icon, only when
    // a value first needs it, and keeps it. Cells past the longest value drawn so far, and the
    // icon until a style with one is drawn, are null; it draws exactly as createSprite's does.
    static NumberSprite* createSpriteWithCellsOnDemand();
    ~NumberSprite() override;
    const char* getDescription() const override { return "NumberSprite"; }

    void setData(int style, int align, uint32_t value, bool commas, float advance);
    void setData(int style, int align, uint32_t value, bool commas) {
        setData(style, align, value, commas, 1.0f);
    }
    // Redraws a new value in the stored style (advance 1.0).
    void setData(uint32_t value) { setData(style, align, value, commas, 1.0f); }

    engine::Sprite* cells[kCells] = {};  // cell 0 is the rightmost character
    engine::Sprite* icon = nullptr;
    int32_t style = 0;
    int32_t align = 0;
    bool commas = false;
    float advance = 1.0f;
    bool hasIcon = false;
    uint32_t value = 0;

  private:
    NumberSprite() = default;
};

class NumberSprite2 : public engine::Sprite {
  public:
    static constexpr int kCells = 13;

    static NumberSprite2* createSprite();
    ~NumberSprite2() override;
    const char* getDescription() const override { return "NumberSprite2"; }

    void setData(int priceStyle, int align, float price, bool commas, float advance);
    void setData(int priceStyle, int align, float price, bool commas) {
        setData(priceStyle, align, price, commas, 1.0f);
    }
    void setData(float price) { setData(priceStyle, align, price, commas, 1.0f); }

    engine::Sprite* cells[kCells] = {};
    engine::Sprite* icon = nullptr;
    int32_t priceStyle = 0;
    int32_t align = 0;
    bool commas = false;
    float advance = 1.0f;
    bool hasIcon = false;

  private:
    NumberSprite2() = default;
};
