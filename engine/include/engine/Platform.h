// Every effect the game has on the world outside the engine goes through one Platform object:
// the wall clock and time zone, the random source, the device language, the message box, the
// open-URL service, vibration, the log, and ending the process. The default is the real system;
// tests install a recording one (engine/testing), the desktop host a Platform of its own.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "engine/Language.h"

namespace engine {

class Platform {
  public:
    virtual ~Platform();

    // Seconds since the epoch.
    virtual double now();
    // Calendar conversions in the device's time zone (mktime semantics for makeLocalTime).
    virtual std::tm localTime(std::time_t t);
    virtual std::time_t makeLocalTime(std::tm fields);
    // Uniform 32-bit random numbers from the system's strong source.
    virtual uint32_t random32();
    virtual LanguageType systemLanguage();

    virtual void messageBox(const std::string& text, const std::string& title);
    virtual bool openURL(const std::string& url);
    virtual void vibrate(float seconds);
    virtual void log(const std::string& tag, const std::string& line);
    // A line for the person at the console, not only for the log: why something the player can see
    // went wrong (a request that failed and the setting to check). The default logs it.
    virtual void warn(const std::string& tag, const std::string& line);

    // The director was ended (the game is closing).
    virtual void directorEnded();
    // Ends the process with this status. The real platform does not return.
    virtual void exitProcess(int status);
};

// The platform in use. Never null.
Platform& platform();
// Installs p (not owned; nullptr restores the system platform). Returns the previous one.
Platform* setPlatform(Platform* p);

// Convenience forms used throughout the engine and the game. log() writes under the
// application's log tag (setLogTag; "app" until the application names itself).
void setLogTag(const std::string& tag);
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logTag(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A warning (Platform::warn) under the application's log tag.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
uint32_t random32();

}  // namespace engine
