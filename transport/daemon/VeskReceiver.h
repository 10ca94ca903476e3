#ifndef VESK_TRANSPORT_VESKRECEIVER_H
#define VESK_TRANSPORT_VESKRECEIVER_H

#include "transport/daemon/ObserverBase.h"

#include <mutex>
#include <string>

// Takes what the connection receives onto one queue and hands it to the hub
// on its own thread: frames as event 7, the connection's error and close
// markers as event 12. Markers come only from the connection, never from a
// frame's text.
class VeskReceiver : public ObserverBase {
public:
    explicit VeskReceiver(Subject* hub);
    ~VeskReceiver() override;

    int setActivityLifecycle(int lifecycle) override;
    int getObserverType() override { return 2; }

    // Called on the websocket library's threads; nothing happens when no
    // receiver exists.
    static void pushReceived(const std::string& text);
    static void pushMarker(const std::string& marker);

private:
    void handleText(const std::string& text) override;
    static void push(const std::string& entry);

    static std::mutex _instanceMutex;
    static VeskReceiver* _instance;
};

#endif
