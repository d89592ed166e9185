#include "economy/RankView.h"
