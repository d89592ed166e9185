// The loading overlay: a full-screen layer that swallows every touch, with a turning spinner,
// shown while a web request or a rewarded-ad request is outstanding.
#pragma once

#include "engine/Label.h"
#include "engine/Node.h"

class LoadingView : public engine::Node {
  public:
    static LoadingView* createLoadingView();
    ~LoadingView() override;
    const char* getDescription() const override { return "LoadingView"; }

    void setVisible_(bool visible);
    void menuCloseCallback(engine::Ref* sender);

    // The status label; nothing ever writes into it.
    engine::Label* statusLabel = nullptr;

  private:
    LoadingView() = default;
};

// A spinner alone; nothing in the game creates it.
class LoadingView2 : public engine::Node {
  public:
    static LoadingView2* createLoadingView();
    ~LoadingView2() override;
    void setVisible_(bool visible);
    void menuCloseCallback(engine::Ref* sender);

  private:
    LoadingView2() = default;
};
