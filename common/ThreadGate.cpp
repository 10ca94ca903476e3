/*
 * Pairs a mutex-guarded open flag with a semaphore that carries the wake-up. release() only posts;
 * the woken thread reopens the gate itself in wait().
 */
#include "common/ThreadGate.h"

#include <cerrno>

ThreadGate::ThreadGate()
{
    pthread_mutex_init(&_lock, nullptr);
    sem_init(&_wakeUp, 0, 0);
    _open = 1;
}

unsigned char ThreadGate::isOpen()
{
    pthread_mutex_lock(&_lock);
    unsigned char open = _open;
    pthread_mutex_unlock(&_lock);
    return open;
}

void ThreadGate::setFlag(unsigned char open)
{
    pthread_mutex_lock(&_lock);
    _open = open;
    pthread_mutex_unlock(&_lock);
}

void ThreadGate::close()
{
    pthread_mutex_lock(&_lock);
    if (_open == 1)
        _open = 0;
    pthread_mutex_unlock(&_lock);
}

void ThreadGate::wait()
{
    if (isOpen())
        return;
    // A signal handler can interrupt sem_wait, so only EINTR leads to another try; otherwise a
    // signal would pass for a release.
    while (sem_wait(&_wakeUp) != 0 && errno == EINTR) { }
    setFlag(1);
}

void ThreadGate::release()
{
    if (!isOpen())
        sem_post(&_wakeUp);
}

void ThreadGate::destroy()
{
    close();
    sem_post(&_wakeUp);
    pthread_mutex_destroy(&_lock);
    sem_destroy(&_wakeUp);
}
