/*
 * Creates a layout, handing its init result to the shared autorelease helper.
 */
#include "engine/ui/Layout.h"

namespace engine::ui {

Layout* Layout::create() {
    auto* l = new Layout();
    return autoreleasedOrNull(l, l->init());
}

}  // namespace engine::ui
