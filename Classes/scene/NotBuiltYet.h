// A body that is not written yet says so, once, in the log ("not built yet: <function>"), so that an
// empty screen or operation can never pass for a finished one. One greppable helper for all of them.
#pragma once

// Logs "not built yet: what" the first time it is called with that text.
void notBuiltYet(const char* what);

#define QUILLET_NOT_BUILT_YET() notBuiltYet(__PRETTY_FUNCTION__)
