/*
 * Runs actions on nodes, one pass per frame. _targets holds each node's action list and paused
 * flag, and _order lists the same nodes under a number taken when the entry was made, so both
 * tables must change together. update() walks a copy and rechecks the live tables before each
 * action, because a running action may call back into any method here.
 */
#include "engine/ActionManager.h"

#include <algorithm>
#include <utility>

#include "Scratch.h"
#include "engine/Action.h"
#include "engine/Node.h"

namespace engine {

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() {
    removeAll();
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    auto [it, inserted] = _targets.try_emplace(target);
    Element& element = it->second;
    // The paused argument counts only for a new entry; a node that already has one keeps its
    // current flag.
    if (inserted) {
        element.paused = paused;
        element.order = _nextOrder++;
        _order.emplace(element.order, target);
    }
    element.actions.emplace_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAt(Element& element, size_t index) {
    // This reference keeps the action alive after the erase, so cancel() and stop() can still run
    // on it.
    RefPtr<Action> action = element.actions[index];
    element.actions.erase(element.actions.begin() + static_cast<long>(index));
    action->cancel();
    action->stop();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    auto it = _targets.find(target);
    if (it == _targets.end()) return;
    std::vector<RefPtr<Action>> actions;
    // Both entries are gone before stop() runs, so a callback that adds an action to the same node
    // gets a fresh entry and leaves this loop alone.
    actions.swap(it->second.actions);
    _order.erase(it->second.order);
    _targets.erase(it);
    for (auto& a : actions) {
        a->cancel();
        a->stop();
    }
}

void ActionManager::removeAction(Action* action) {
    if (!action || !action->getTarget()) return;
    auto it = _targets.find(action->getTarget());
    if (it == _targets.end()) return;
    auto& list = it->second.actions;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == action) {
            removeAt(it->second, i);
            return;
        }
    }
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    auto it = _targets.find(target);
    return it == _targets.end() ? 0 : it->second.actions.size();
}

void ActionManager::pauseTarget(Node* target) {
    auto it = _targets.find(target);
    if (it != _targets.end()) it->second.paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    auto it = _targets.find(target);
    if (it != _targets.end()) it->second.paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    auto it = _targets.find(target);
    return it != _targets.end() && it->second.paused;
}

void ActionManager::update(float dt) {
    // Work on a snapshot: actions may add, stop and remove actions and nodes as they run.
    // Actions added during this pass first move in the next frame.
    Scratch jobs(_jobs);
    Scratch actions(_jobActions);
    for (auto& [order, node] : _order) {
        const Element& element = _targets.at(node);
        if (element.paused || element.actions.empty()) continue;
        actions->insert(actions->end(), element.actions.begin(), element.actions.end());
        // Each job stores only where its range ends. Nodes with 2 and 3 actions give ends 2 and 5,
        // read back below as 0 to 1 and 2 to 4.
        jobs->push_back({RefPtr<Node>(node), actions->size()});
    }
    size_t begin = 0;
    for (auto& job : *jobs) {
        size_t first = std::exchange(begin, job.end);
        for (size_t k = first; k < job.end; ++k) {
            auto& action = (*actions)[k];
            if (action->isCancelled()) continue;
            // Looked up for each action, since the one before may have removed or paused the node.
            auto it = _targets.find(job.target.get());
            if (it == _targets.end() || it->second.paused) break;
            action->advance(dt);
            if (action->isCancelled() || !action->isDone()) continue;
            // advance() may have changed the table, so the earlier iterator can't be reused, and
            // the action must be found again by pointer.
            it = _targets.find(job.target.get());
            if (it == _targets.end()) continue;
            auto& list = it->second.actions;
            auto found = std::find_if(list.begin(), list.end(),
                                      [&](const RefPtr<Action>& a) { return a.get() == action.get(); });
            if (found != list.end()) removeAt(it->second, static_cast<size_t>(found - list.begin()));
        }
        auto it = _targets.find(job.target.get());
        if (it != _targets.end() && it->second.actions.empty()) {
            _order.erase(it->second.order);
            _targets.erase(it);
        }
    }
}

void ActionManager::removeAll() {
    // The nodes are copied because each removal erases from _order.
    std::vector<Node*> targets;
    for (auto& [order, node] : _order) targets.push_back(node);
    for (Node* n : targets) removeAllActionsFromTarget(n);
}

}  // namespace engine
