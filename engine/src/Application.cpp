/*
 * Holds the most recently constructed application and starts it, setting the GL attributes before
 * the launch callback; language and URL requests go to the platform.
 */
#include "engine/Application.h"

#include "engine/Platform.h"

namespace engine {

namespace {
Application* g_application = nullptr;
}

Application::Application() {
    g_application = this;
}

Application::~Application() {
    // A newer instance may have taken the slot and must keep it.
    if (g_application == this) g_application = nullptr;
}

Application* Application::getInstance() {
    return g_application;
}

bool Application::launch() {
    initGLContextAttrs();
    return applicationDidFinishLaunching();
}

LanguageType Application::getCurrentLanguage() const {
    return platform().systemLanguage();
}

bool Application::openURL(const std::string& url) {
    return platform().openURL(url);
}

}  // namespace engine
