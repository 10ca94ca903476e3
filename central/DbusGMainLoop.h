#ifndef VESK_CENTRAL_DBUSGMAINLOOP_H
#define VESK_CENTRAL_DBUSGMAINLOOP_H

#include "common/Thread.h"

#include <glib.h>
#include <mutex>

// Runs the default GLib main context on a thread of its own, so that the
// central service's signals reach the client's handlers.
class DbusGMainLoop : public Thread {
public:
    enum State { Created = 0, Started = 1, Running = 2, Stopped = 3 };

    ~DbusGMainLoop() override;

    // The process singleton, created on the first call.
    static DbusGMainLoop* getInstance();
    static void destroyInstance();

    // Only when created: makes the loop and starts the thread.
    int start() override;
    int run() override;
    bool isRunning() const;
    // Only while running: quits the loop and releases it.
    void stop();

    int state() const;

    static DbusGMainLoop* instance;

private:
    DbusGMainLoop() = default;

    mutable std::mutex _mutex;
    GMainLoop* _pLoop = nullptr;
    int _state = Created;
};

#endif
