#include "scene/NotBuiltYet.h"

#include <set>
#include <string>

#include "engine/Platform.h"

void notBuiltYet(const char* what) {
    // Main thread only, like everything that calls it.
    static std::set<std::string> said;
    if (said.insert(what ? what : "").second) engine::log("not built yet: %s", what ? what : "");
}
