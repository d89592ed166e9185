// Runs the actions of every node, once per frame (the first phase of the frame).
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class Action;
class Node;

class ActionManager {
  public:
    ActionManager();
    ~ActionManager();

    // Starts the action on the node. Paused targets (nodes not in the running scene) keep it
    // waiting until they are resumed.
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(float dt);
    void removeAll();

  private:
    struct Element {
        std::vector<RefPtr<Action>> actions;
        bool paused = false;
        uint64_t order = 0;
    };
    void removeAt(Element& element, size_t index);

    std::unordered_map<const Node*, Element> _targets;
    std::map<uint64_t, Node*> _order;
    uint64_t _nextOrder = 1;
    // update's snapshot, kept for its capacity: each target with the end of its run of actions.
    struct Job {
        RefPtr<Node> target;
        size_t end = 0;
    };
    std::vector<Job> _jobs;
    std::vector<RefPtr<Action>> _jobActions;
};

}  // namespace engine
