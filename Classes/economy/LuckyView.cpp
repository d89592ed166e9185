#include "economy/LuckyView.h"

void LuckyView::spinStart() {}
