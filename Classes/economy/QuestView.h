// The quests: one row per quest kind (shop purchases, battles, levels, ad videos) with its step,
// progress and reward, and the claim button of a finished step.
//
// Not built yet: every body says so in the log.
#pragma once

#include "engine/Node.h"

class QuestView : public engine::Node {
  public:
    static QuestView* createView();
    const char* getDescription() const override { return "QuestView"; }
    // Builds the rows from the quest tables and progress.
    void setData();
    // Builds the rows again (after a claim was paid).
    void rebuild();
};
