#ifndef VESK_TRANSPORT_OBSERVERBASE_H
#define VESK_TRANSPORT_OBSERVERBASE_H

#include "transport/daemon/DropCounter.h"
#include "transport/daemon/MessageQueue.h"
#include "transport/daemon/Observer.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// What the transport's observers share: the hub they attached to, the wired
// controller and central client, an optional text queue and a thread that
// runs while the running flag is set.
class ObserverBase : public virtual Observer {
public:
    explicit ObserverBase(Subject* hub);
    ~ObserverBase() override;
    ObserverBase(const ObserverBase&) = delete;
    ObserverBase& operator=(const ObserverBase&) = delete;

    int onNotify(int, const std::string&) override { return 0; }
    int setActivityLifecycle(int) override { return 0; }
    int getObserverType() override { return 0; }
    void detach() override;
    void setController(VeskController* controller) override { _controller = controller; }
    void setDbusClient(DbusManagerClient* client) override { _dbusClient = client; }
    int onTimeout(int, int) override { return 0; }
    int onMessage(int) override { return 0; }

protected:
    // Creates the queue and starts the thread that runs loop(): each text
    // popped from the queue goes to handleText.
    void startQueueThread();
    // Clears the running flag, wakes and joins the thread.
    void stopQueueThread();
    virtual void handleText(const std::string&) { }

    void pushMessage(const std::string& text);
    std::string popMessage();

    Subject* _hub = nullptr;
    std::atomic<bool> _running { false };
    VeskController* _controller = nullptr;
    DbusManagerClient* _dbusClient = nullptr;
    std::unique_ptr<MessageQueue> _queue;

private:
    void loop();
    void reportDrops(size_t dropped);
    std::thread _thread;
    DropCounter _drops;
};

#endif
