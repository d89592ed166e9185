// TitleView: the screen is built by a later part of the game; this declares what the rest of
// the game already calls.
#pragma once

#include "engine/Node.h"

class TitleView : public engine::Node {
public:
    static TitleView* createView();
    void setData();
};
