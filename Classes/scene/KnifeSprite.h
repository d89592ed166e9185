// A knife of the duel: its picture, a separately bodied lower end (the tip: the end that stands
// out farthest from the target when the knife is stuck) and two hit flashes. Its physics bodies
// follow its KnifeState.
#pragma once

#include <string>

#include "engine/Sprite.h"
#include "scene/GameTypes.h"

class KnifeSprite : public engine::Sprite {
  public:
    // A knife showing the named frame; null when the frame is not loaded.
    static KnifeSprite* createKnifeSprite(const std::string& frameName);
    // A knife with no picture (when the sheets are missing); it still takes every state.
    static KnifeSprite* createEmptyKnife();
    ~KnifeSprite() override;
    const char* getDescription() const override { return "KnifeSprite"; }

    void setSpriteFrameM(const std::string& frameName);
    // trim is kept as hitTrim only when entering state 0.
    void setState(int state, int trim);
    void setState(int state) { setState(state, hitTrim); }
    void setData(float x, float y, float angle);
    void setData2(float x, float y, float angle);
    void hideEffect_1();
    void hideEffect_2();

    float posX = 0;
    float posY = 0;
    float stopY = 0;
    int32_t state = KnifeHidden;
    float angle = 0;
    float baseAngle = 0;
    float incomingAngle = 0;
    bool failed = false;
    engine::Sprite* effect1 = nullptr;
    engine::Sprite* effect2 = nullptr;
    int32_t hitTrim = 0;
    engine::Sprite* tip = nullptr;

  private:
    KnifeSprite() = default;
    bool build();
    void layOutChildren();
    void enterStuck();
    void attachBody(bool stuck);
};
