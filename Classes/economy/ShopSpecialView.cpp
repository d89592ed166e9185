#include "economy/ShopSpecialView.h"
