#include "lobby/MyInfoView.h"

MyInfoView* MyInfoView::createView() {
    auto* v = new MyInfoView();
    return engine::autoreleasedOrNull(v, v->init());
}
