#include "match/MatchView.h"
