/*
 * Owns the one application delegate and carries it through its life. quilletAppInit creates it,
 * applicationDidFinishLaunching prepares the view and runs the game scene, and the background and
 * foreground calls stop and restart animation and audio as a pair.
 */
#include "scene/AppDelegate.h"

#include <memory>

#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/Platform.h"
#include "scene/GameScene.h"

namespace {
std::unique_ptr<AppDelegate> g_delegate;
}

void quilletAppInit(void*) {
    engine::setLogTag("quillet");  // the game's own lines carry its name
    engine::logTag("main", "native part started");
    g_delegate.reset();  // the old delegate goes first: there is one application at a time
    g_delegate = std::make_unique<AppDelegate>();
}

AppDelegate* quilletAppDelegate() {
    return g_delegate.get();
}

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    // quilletAppInit destroys the old delegate before it makes the next, so this shutdown cannot
    // end audio that the new one has started.
    engine::AudioEngine::end();
}

void AppDelegate::initGLContextAttrs() {
    engine::GLContextAttrs attrs;
    attrs.redBits = attrs.greenBits = attrs.blueBits = attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    engine::GLView::setGLContextAttrs(attrs);
}

bool AppDelegate::applicationDidFinishLaunching() {
    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = director->getOpenGLView();
    // A view the director already has is kept and only configured again below.
    if (!view) {
        view = engine::GLView::create("Quillet");
        director->setOpenGLView(view);
    }
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60);
    // ExactFit stretches the 720 by 1280 design area over the whole view, so on other aspect
    // ratios the picture is distorted, not cropped or bordered.
    view->setDesignResolutionSize(720, 1280, engine::ResolutionPolicy::ExactFit);
    engine::Scene* scene = GameScene::createScene();
    if (!scene) {
        // Nothing can go on without the scene; the host sees the failed launch and stops.
        engine::log("the game scene could not be built");
        return false;
    }
    director->runWithScene(scene);
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
    engine::AudioEngine::pauseAll();
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
    engine::AudioEngine::resumeAll();
}
