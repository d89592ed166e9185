#include "bridge/LocalNotification.h"

#include "bridge/JniBridge.h"
#include "bridge/JniCall.h"

void LocalNotification::show(const char* text, int delaySeconds, int id) {
    if (!text) text = "";
    if (jnicall::callStaticVoid("showLocalNotification", "(Ljava/lang/String;II)V", text, delaySeconds, id))
        return;
    if (HostServices* host = hostServices()) host->showLocalNotification(text, delaySeconds, id);
}

void LocalNotification::cancel(int id) {
    if (jnicall::callStaticVoid("cancelLocalNotification", "(I)V", id)) return;
    if (HostServices* host = hostServices()) host->cancelLocalNotification(id);
}
