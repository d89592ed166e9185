// The scene (root of the tree, optionally with a physics world) and the layer (a full-screen
// node that receives touches and keys through overridable handlers).
#pragma once

#include <memory>

#include "engine/Event.h"
#include "engine/Node.h"

namespace engine {

class PhysicsWorld;

class Scene : public Node {
  public:
    static Scene* create();
    static Scene* createWithPhysics();
    ~Scene() override;
    const char* getDescription() const override { return "Scene"; }
    PhysicsWorld* getPhysicsWorld() const { return _physicsWorld.get(); }

  protected:
    Scene();
    bool initWithPhysics();

  private:
    std::unique_ptr<PhysicsWorld> _physicsWorld;
};

class Layer : public Node {
  public:
    static Layer* create();
    ~Layer() override;
    bool init() override;
    const char* getDescription() const override { return "Layer"; }

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void onKeyPressed(KeyCode keyCode, Event* event);
    // event may be null: the game sends a virtual back press this way.
    virtual void onKeyReleased(KeyCode keyCode, Event* event);

    // Registers a keyboard listener bound to onKeyPressed and onKeyReleased.
    void setKeyboardEnabled(bool enabled);
    bool isKeyboardEnabled() const { return _keyboardListener != nullptr; }

  protected:
    Layer();

  private:
    EventListenerKeyboard* _keyboardListener = nullptr;
};

}  // namespace engine
