/*
 * Runs the virtual run() on a pthread. start() hands the object itself to threadMain, so the
 * object must outlive run(). The two flags tell whether the handle may still be joined or
 * detached; each handle gets one or the other.
 */
#include "common/Thread.h"

#include <cstdint>
#include <cstdio>

ThreadBase::~ThreadBase()
{
    if (_started && !_detached)
        pthread_detach(_thread);
}

int Thread::start()
{
    if (pthread_create(&_thread, nullptr, &Thread::threadMain, this) != 0) {
        std::printf("Error unable to create thread\n");
        std::fflush(stdout);
        return 0;
    }
    _started = 1;
    _detached = 0;
    return 1;
}

void* Thread::threadMain(void* object)
{
    int result = static_cast<Thread*>(object)->run();
    // join() passes no place for this value, so run()'s result is dropped there.
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

int Thread::join()
{
    if (!_started || _detached)
        return -1;
    int result = pthread_join(_thread, nullptr);
    if (result == 0)
        _started = 0; // the handle is no longer valid
    return result;
}

int Thread::detach()
{
    if (!_started || _detached)
        return -1;
    int result = pthread_detach(_thread);
    if (result == 0)
        _detached = 1;
    return result;
}
