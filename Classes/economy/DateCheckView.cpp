#include "economy/DateCheckView.h"

#include "scene/GameScene.h"

void DateCheckView::close() {
    GS->onKeyReleased(engine::KeyCode::Back, nullptr);
}
