#include "lobby/OptionView.h"

OptionView* OptionView::createView() {
    auto* v = new OptionView();
    return engine::autoreleasedOrNull(v, v->init());
}
