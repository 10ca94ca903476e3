#ifndef VESK_MULTICAST_MULTICAST_H
#define VESK_MULTICAST_MULTICAST_H

#include "central/DbusManagerClient.h"

#include <atomic>
#include <memory>
#include <mutex>

class MulticastMaster;

// The LAN discovery daemon's client (app id 7): runs a MulticastMaster while
// discovery is wanted.
class Multicast : public DbusManagerClient {
public:
    static const int kAgeTimerId = 1;
    static const int kAgePeriodMillis = 1000;
    static const int kWanted = 2;

    Multicast();
    ~Multicast() override;

    int onPropertyUpdateWebServerProcessStopped(int signalId) override;
    int onPropertyUpdateRESTfulProcessStarted(int signalId) override;
    int onPropertyUpdateMulticastDeviceInfo(int signalId) override;
    int onPropertyUpdateTimeOut(int appId, int timerId) override;
    int getAppId() override { return 7; }

    // -1 when a listening master exists. A master whose receiver failed to
    // open is started again.
    int startMaster();
    // -1 when no master exists.
    int stopMaster();
    // One pass of the main loop.
    void step();

    int state() const { return _state; }

private:
    std::mutex _mutexMaster;
    std::unique_ptr<MulticastMaster> _pMaster;
    std::atomic<int> _state { 0 };
};

#endif
