#include "bridge/LocalNotification.h"

#include "bridge/JniBridge.h"

void LocalNotification::show(const char* text, int delaySeconds, int id) {
    if (HostServices* host = hostServices()) host->showLocalNotification(text ? text : "", delaySeconds, id);
}

void LocalNotification::cancel(int id) {
    if (HostServices* host = hostServices()) host->cancelLocalNotification(id);
}
