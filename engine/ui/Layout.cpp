/*
 * Builds an autoreleased Layout, or deletes it and returns null when init fails.
 */
#include "engine/ui/Layout.h"

namespace engine::ui {

Layout* Layout::create() {
    auto* l = new Layout();
    if (!l->init()) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

}  // namespace engine::ui
