#include "match/EmoticonView.h"

#include "scene/NotBuiltYet.h"

EmoticonView* EmoticonView::createView() {
    auto* v = new EmoticonView();
    return engine::autoreleasedOrNull(v, v->init());
}

void EmoticonView::setData(int) {
    QUILLET_NOT_BUILT_YET();
}
void EmoticonView::removeThis() {
    QUILLET_NOT_BUILT_YET();
}
