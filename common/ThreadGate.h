#ifndef VESK_COMMON_THREADGATE_H
#define VESK_COMMON_THREADGATE_H

#include <pthread.h>
#include <semaphore.h>

// Lets one thread park another: the parked thread calls close() then wait();
// release() wakes it. A release while closed is remembered; one while open
// is lost.
class ThreadGate {
public:
    ThreadGate();
    ThreadGate(const ThreadGate&) = delete;
    ThreadGate& operator=(const ThreadGate&) = delete;

    unsigned char isOpen();
    void setFlag(unsigned char open);
    void close();
    void wait();
    void release();
    // Wakes a parked thread once, then tears the gate down.
    void destroy();

private:
    unsigned char _open;
    pthread_mutex_t _lock;
    sem_t _wakeUp;
};

#endif
