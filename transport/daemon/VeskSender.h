#ifndef VESK_TRANSPORT_VESKSENDER_H
#define VESK_TRANSPORT_VESKSENDER_H

#include "transport/daemon/ObserverBase.h"

// Queues the texts the hub hands out for sending and writes them to the
// websocket on its own thread; a failed write is reported to the hub.
class VeskSender : public ObserverBase {
public:
    explicit VeskSender(Subject* hub);
    ~VeskSender() override;

    int onNotify(int event, const std::string& text) override;
    int setActivityLifecycle(int lifecycle) override;
    int getObserverType() override { return 3; }

private:
    void handleText(const std::string& text) override;
};

#endif
