#ifndef VESK_COMMON_THREAD_H
#define VESK_COMMON_THREAD_H

#include "common/ThreadGate.h"

#include <pthread.h>

class ThreadBase {
public:
    ThreadBase() = default;
    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;
    // A thread still running is detached, never cancelled: its owner stops it
    // (a flag) and joins it before destroying the object.
    virtual ~ThreadBase();
    virtual int start() = 0;

protected:
    pthread_t _thread = 0;
    int _started = 0;
    int _detached = 0;
};

// A thread running the virtual run() body.
class Thread : public ThreadBase {
public:
    ~Thread() override = default;
    // 1 when the thread was created, 0 on failure.
    int start() override;
    virtual int run() = 0;

    // -1 when not started, else pthread_join's result.
    int join();
    // -1 when not started or already detached, else pthread_detach's result.
    int detach();

    static void* threadMain(void* object);
};

#endif
