#ifndef VESK_TRANSPORT_VESKGATEWAY_H
#define VESK_TRANSPORT_VESKGATEWAY_H

#include "transport/daemon/DropCounter.h"
#include "transport/daemon/MessageIdList.h"
#include "transport/daemon/Observer.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The transport's event hub: a queue of events ordered by type, one
// dispatch thread that hands them to the observers, the routing of timers,
// timer expiries and message ids, and the ids of requests that wait for a
// response.
class VeskGateway : public virtual Subject {
public:
    VeskGateway();
    ~VeskGateway() override;
    VeskGateway(const VeskGateway&) = delete;
    VeskGateway& operator=(const VeskGateway&) = delete;

    void attach(Observer* observer) override;
    void detach(Observer* observer) override;
    void post(int event, const std::string& text) override;
    bool waitEvent(int& event, std::string& text) override;
    void newMessageId(std::string& id) override;
    void startTimer(int observerType, int timerId, int period) override;
    void cancelTimer(int observerType, int timerId) override;
    void dispatchTimeout(int observerType, int timerId) override;
    void dispatchMessage(int id) override;

    // Ends and joins the dispatch thread; events posted later stay queued.
    void stop();
    MessageIdList& pendingIds() { return _pending; }

    // Events beyond this many wait in the queue are dropped, lifecycle
    // changes excepted.
    static constexpr size_t kMaxEvents = 2048;
    static constexpr size_t kMaxBytes = 16u << 20;

private:
    void run();
    void dispatch(int event, const std::string& text);
    void changeLifecycle(int lifecycle);
    void dropEvents();
    void reportDrops(size_t dropped);
    std::vector<Observer*> observers();

    std::mutex _observersMutex;
    std::vector<Observer*> _observers;
    std::mutex _eventMutex;
    std::condition_variable _eventReady;
    std::multimap<int, std::string> _events;
    size_t _eventBytes = 0;
    DropCounter _drops;
    std::mutex _lifecycleMutex;
    std::mutex _timeoutMutex;
    std::mutex _messageMutex;
    MessageIdList _pending;
    std::atomic<bool> _running { true };
    std::thread _thread;
};

#endif
