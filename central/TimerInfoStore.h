#ifndef VESK_CENTRAL_TIMERINFOSTORE_H
#define VESK_CENTRAL_TIMERINFOSTORE_H

#include <string>

class DbusManagerClient;

// The calling program's timers and alarm clocks in the central service, and
// whether the clock is NTP-synchronised.
class TimerInfoStore {
public:
    explicit TimerInfoStore(DbusManagerClient* client);
    virtual ~TimerInfoStore();

    int startTimeout(int timerId, int milliseconds);
    int cancelTimeout(int timerId);
    int startInterval(int timerId, int milliseconds);
    int cancelInterval(int timerId);

    // The time is the text's last eight characters, "hh:mm:ss".
    int startAlarmClock(int alarmId, const std::string& time);
    int stopAlarmClock(int alarmId);

    // Once true, stays true for the life of the store.
    bool isNtpSynchronized();

private:
    DbusManagerClient* _pClient;
    bool _isNtpSynchronized = false;
};

#endif
