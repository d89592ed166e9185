// The host's local notifications (the energy-full reminder). Two static calls, never instantiated;
// on a device they reach the host activity's showLocalNotification (Ljava/lang/String;II)V and
// cancelLocalNotification (I)V, elsewhere the installed HostServices (JniBridge.h).
#pragma once

class LocalNotification {
  public:
    // Shows text delaySeconds from now under the number id. A null text is sent as "".
    static void show(const char* text, int delaySeconds, int id);
    // Withdraws the notification with this number.
    static void cancel(int id);

    LocalNotification() = delete;
};
