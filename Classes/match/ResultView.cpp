#include "match/ResultView.h"
