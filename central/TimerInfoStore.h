#ifndef VESK_CENTRAL_TIMERINFOSTORE_H
#define VESK_CENTRAL_TIMERINFOSTORE_H

class DbusManagerClient;

class TimerInfoStore {
public:
    explicit TimerInfoStore(DbusManagerClient* client)
        : _pClient(client)
    {
    }
    virtual ~TimerInfoStore() = default;

    // One-shot timer of this program; nothing is sent below 1 ms.
    int startTimeout(int timerId, int milliseconds);

private:
    DbusManagerClient* _pClient;
};

#endif
