#ifndef VESK_TRANSPORT_VESKHEARTBEAT_H
#define VESK_TRANSPORT_VESKHEARTBEAT_H

#include "central/DbusManagerClient.h"
#include "transport/daemon/ObserverBase.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class ThreadGate;

// Drives the session with the node (connect, login, ping, tear-down) on its
// own thread, and is the daemon's client of the central service: signals
// 401 start and 400 and 700 stop a session, map messages of changed
// parameters go to the node while online, and the transport's timers run
// through it.
class VeskHeartBeat : public ObserverBase, public DbusManagerClient {
public:
    enum State { Init = 0, Login = 1, Online = 2, Stopped = 3, ErrorConnection = 4 };
    static constexpr int kAppId = 4;

    explicit VeskHeartBeat(Subject* hub);
    ~VeskHeartBeat() override;
    // Lets the session thread start its work, once every observer is wired.
    void begin();

    // Observer
    int setActivityLifecycle(int lifecycle) override;
    int getObserverType() override { return 0; }
    void detach() override;
    void runTestStep(int step) override;
    int onTimeout(int observerType, int timerId) override;
    void startTimer(int observerType, int timerId, int seconds) override;
    void cancelTimer(int observerType, int timerId) override;
    int onMessage(int id) override;

    // Central service
    int onPropertyUpdateRESTfulDeviceRegistered(int signalId) override;
    int onPropertyUpdateTransportStarted(int signalId) override;
    int onPropertyUpdateTransportStopped(int signalId) override;
    int onPropertyUpdateInternetErrorConnection(int signalId) override;
    int onPropertyUpdateMapMessageSignal(
        int appId, int type, std::map<std::string, std::string> data) override;
    int onPropertyUpdateTimeOut(int appId, int timerId) override;
    int getAppId() override { return kAppId; }

    int getState();
    // The ping period in seconds from item 304.
    int pingPeriod();

private:
    void run();
    void setState(int state);
    void runStep(int state);
    void startStateInit();
    void startStateLogin();
    void startStateOnline();
    void startStateStopped();
    void startStateErrorConnection();
    void destroyWebSocket(bool announce);
    void stopSession();
    // Sleeps one second (scaled); false when the thread is ending.
    bool sleepSecond();

    std::atomic<bool> _connected { false };
    std::mutex _stateMutex;
    std::recursive_mutex _sessionMutex;
    std::mutex _startMutex;
    int _state = Stopped;
    int _wait = 0;
    std::unique_ptr<ThreadGate> _gate;
    std::atomic<bool> _testMode { false };
    std::mutex _callbackMutex;
    bool _closing = false;
    std::mutex _sleepMutex;
    std::condition_variable _sleepWake;
    bool _begun = false;
    std::thread _thread;
};

#endif
