#include "lobby/OptionView.h"
