// The energy-full reminder: a local notification the host schedules.
#pragma once

class LocalNotification {
public:
    static void show(const char* text, int delaySeconds, int id);
    static void cancel(int id);
};
