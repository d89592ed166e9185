#include "economy/QuestView.h"

#include "scene/NotBuiltYet.h"

QuestView* QuestView::createView() {
    auto* v = new QuestView();
    return engine::autoreleasedOrNull(v, v->init());
}

void QuestView::setData() {
    QUILLET_NOT_BUILT_YET();
}

void QuestView::rebuild() {
    QUILLET_NOT_BUILT_YET();
}
