#include "economy/DateCheckView.h"

#include "scene/GameScene.h"

DateCheckView* DateCheckView::createView() {
    auto* v = new DateCheckView();
    return engine::autoreleasedOrNull(v, v->init());
}

void DateCheckView::close() {
    GS->onKeyReleased(engine::KeyCode::Back, nullptr);
}
