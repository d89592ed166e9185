#include "economy/QuestView.h"
