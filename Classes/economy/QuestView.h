// The quests (ScreenQuests): a modal screen with one row per quest kind (0 shop purchases,
// 1 battles, 2 levels, 3 ad videos). A row shows the kind's title, the text of its current step
// (with progress and goal, except on the shop row) and, while the kind is not finished, the
// step's reward and either the claim button (goal met) or the progress picture. A claim asks the
// server to pay the reward and advance the quest; the reply handler rebuilds the screen while it
// is open. Opened by the lobby shell (ScreenQuests pushed); closed by the back key, which its
// close button sends.
//
// The steps, counts and progress come from the server. A kind is finished when its step is not
// below its step count. A row reads a step record only when 0 <= step < count and the step is
// inside the kind's table (4, 10, 12, 10 steps); any other row shows its text alone. The text
// column never leaves the kind's own section of the text table (a step past it reads the
// section's "completed" text).
#pragma once

#include <string>

#include "engine/Node.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "scene/GameTypes.h"

class CustomButton;
class GameScene;
class NumberSprite;

class QuestView : public engine::Node {
  public:
    static constexpr int kKinds = 4;

    static QuestView* createView();
    ~QuestView() override;
    const char* getDescription() const override { return "QuestView"; }

    // Builds the screen from the current quest state.
    void setData();
    // Builds it again from the new state (after a claim was paid).
    void rebuild();
    // Claims (tags 10, 20, 30, 40: kinds 0..3) and close (tag 50), on touch-ended only.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    // The current step record of a kind, or null when the kind is finished or its step has no
    // record (see the header comment).
    static const QuestStep* currentStep(const GameScene& scene, int kind);
    // Whether the kind's goal is met: the shop purchase needs progress == goal, the others >=.
    static bool goalMet(int kind, const QuestStep& step, int progress);
    // The row's step text, with " (progress/goal)" for an unfinished battle, level or ad step.
    static std::string stepText(const GameScene& scene, int kind);

    engine::ui::ListView* questList = nullptr;
    NumberSprite* shopRewardNumber = nullptr;
    engine::ui::Text* descTexts[kKinds] = {};
    CustomButton* claimButtons[kKinds] = {};

  private:
    QuestView() = default;
    void addRow(int kind);
};
