/*
 * Builds scenes and layers sized to the director's design size. Each factory passes a new object
 * and its init result to autoreleasedOrNull. A layer hears keys only while it holds a keyboard
 * listener, whose callbacks forward to its own onKeyPressed and onKeyReleased.
 */
#include "engine/Scene.h"

#include "engine/Director.h"
#include "engine/Physics.h"

namespace engine {

Scene::Scene() {
    Size design = Director::getInstance()->getDesignSize();
    setContentSize(design);
}

Scene::~Scene() = default;

Scene* Scene::create() {
    auto* s = new Scene();
    return autoreleasedOrNull(s, s->init());
}

Scene* Scene::createWithPhysics() {
    auto* s = new Scene();
    return autoreleasedOrNull(s, s->initWithPhysics());
}

bool Scene::initWithPhysics() {
    // The physics world is made only after the plain init has succeeded.
    if (!init()) return false;
    _physicsWorld = std::make_unique<PhysicsWorld>(this);
    return true;
}

Layer::Layer() = default;

Layer::~Layer() {
    // The listener's callbacks capture this layer, so it has to be unregistered before the layer
    // goes away.
    setKeyboardEnabled(false);
}

Layer* Layer::create() {
    auto* l = new Layer();
    return autoreleasedOrNull(l, l->init());
}

bool Layer::init() {
    if (!Node::init()) return false;
    setContentSize(Director::getInstance()->getDesignSize());
    return true;
}

bool Layer::onTouchBegan(Touch*, Event*) {
    return false;
}
void Layer::onTouchMoved(Touch*, Event*) {}
void Layer::onTouchEnded(Touch*, Event*) {}
void Layer::onTouchCancelled(Touch*, Event*) {}
void Layer::onKeyPressed(KeyCode, Event*) {}
void Layer::onKeyReleased(KeyCode, Event*) {}

void Layer::setKeyboardEnabled(bool enabled) {
    // Asking for the current state does nothing, so enabling twice does not register a second
    // listener.
    if (enabled == isKeyboardEnabled()) return;
    // A layer can outlive the director; with none left, the listener is just released.
    Director* director = Director::peekInstance();
    if (!enabled) {
        if (director) director->getEventDispatcher()->removeEventListener(_keyboardListener);
        _keyboardListener->release();
        _keyboardListener = nullptr;
        return;
    }
    _keyboardListener = EventListenerKeyboard::create();
    // The layer's own reference, given back in the disabling branch above.
    _keyboardListener->retain();
    _keyboardListener->onKeyPressed = [this](KeyCode k, Event* e) { onKeyPressed(k, e); };
    _keyboardListener->onKeyReleased = [this](KeyCode k, Event* e) { onKeyReleased(k, e); };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_keyboardListener, this);
}

}  // namespace engine
