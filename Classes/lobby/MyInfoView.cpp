#include "lobby/MyInfoView.h"
