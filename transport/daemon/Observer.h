#ifndef VESK_TRANSPORT_OBSERVER_H
#define VESK_TRANSPORT_OBSERVER_H

#include <string>

class VeskController;
class DbusManagerClient;

// A worker of the transport that the event hub calls back.
class Observer {
public:
    virtual ~Observer() = default;

    // Notification events of onNotify.
    static constexpr int kNotifySend = 0; // a text to write to the websocket
    static constexpr int kNotifyRequest = 2; // a call of the node
    static constexpr int kNotifyResponse = 3; // a response of the node or a command

    // Nonzero when the observer took the text.
    virtual int onNotify(int event, const std::string& text) = 0;
    virtual int setActivityLifecycle(int lifecycle) = 0;
    virtual int getObserverType() = 0;
    virtual void detach() = 0;
    virtual void setController(VeskController*) { }
    virtual void setDbusClient(DbusManagerClient*) { }
    virtual void runTestStep(int) { }
    virtual int onTimeout(int observerType, int timerId) = 0;
    virtual void startTimer(int, int, int) { }
    virtual void cancelTimer(int, int) { }
    virtual int onMessage(int id) = 0;
};

// The event hub the observers meet at.
class Subject {
public:
    virtual ~Subject() = default;

    // Events of the hub's queue.
    static constexpr int kEventReceived = 7;
    static constexpr int kEventReply = 8;
    static constexpr int kEventRequest = 9;
    static constexpr int kEventCommand = 10;
    static constexpr int kEventWake = 11;
    static constexpr int kEventLifecycle = 12;

    virtual void attach(Observer* observer) = 0;
    virtual void detach(Observer* observer) = 0;
    virtual void post(int event, const std::string& text) = 0;
    virtual bool waitEvent(int& event, std::string& text) = 0;
    virtual void newMessageId(std::string& id) = 0;
    virtual void startTimer(int observerType, int timerId, int period) = 0;
    virtual void cancelTimer(int observerType, int timerId) = 0;
    virtual void dispatchTimeout(int observerType, int timerId) = 0;
    virtual void dispatchMessage(int id) = 0;
};

// Lifecycle texts of hub event 12 and their numbers.
namespace Lifecycle {
inline const char* const kSessionError = "0x00000100"; // 0
inline const char* const kClosed = "0x00000101"; // 1
inline const char* const kConnectionError = "0x00000110"; // 2
inline const char* const kUnused = "0x00000111"; // 4
inline const char* const kStopped = "0x00001000"; // 5
// The number of a lifecycle text, -1 for any other text.
int number(const std::string& text);
}

#endif
