#include "economy/DateCheckView.h"

#include "scene/GameScene.h"
#include "scene/NotBuiltYet.h"

DateCheckView* DateCheckView::createView() {
    auto* v = new DateCheckView();
    return engine::autoreleasedOrNull(v, v->init());
}

void DateCheckView::setData() {
    QUILLET_NOT_BUILT_YET();
}

void DateCheckView::close() {
    GS->onKeyReleased(engine::KeyCode::Back, nullptr);
}
