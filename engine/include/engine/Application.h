// The application: the game subclasses it and the host drives it through its life.
#pragma once

#include <string>

#include "engine/Language.h"

namespace engine {

class Application {
  public:
    Application();
    virtual ~Application();
    // The one application, or null.
    static Application* getInstance();

    // Asked before the view exists.
    virtual void initGLContextAttrs() {}
    // The engine has started: build and run the first scene. Returns false to give up.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // What a host calls: the context attributes, then the launch.
    bool launch();

    LanguageType getCurrentLanguage() const;
    bool openURL(const std::string& url);
};

}  // namespace engine
