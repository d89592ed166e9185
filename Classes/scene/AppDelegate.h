// The application delegate: configures the view and starts the one scene; pauses and resumes
// the frame loop and the audio when the application leaves and re-enters the foreground.
#pragma once

#include "engine/Application.h"

class AppDelegate : public engine::Application {
  public:
    AppDelegate();
    ~AppDelegate() override;

    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};

// The library's initialisation hook: the host calls it when it starts the native part of the
// application (javaEnv is the host's Java environment, unused). A second call replaces the
// delegate.
void quilletAppInit(void* javaEnv);
// The delegate the hook made (null before the first call).
AppDelegate* quilletAppDelegate();
