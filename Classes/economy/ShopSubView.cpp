#include "economy/ShopSubView.h"
