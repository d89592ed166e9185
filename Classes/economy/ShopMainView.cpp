#include "economy/ShopMainView.h"
