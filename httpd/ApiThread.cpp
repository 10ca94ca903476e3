/*
 * Hands each job from run() through a queue of pointers to loop() on one worker thread, with one
 * mutex guarding the queue and the flags.
 */
#include "httpd/ApiThread.h"

ApiThread::ApiThread()
    : _thread([this] { loop(); })
{
}

ApiThread::~ApiThread()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _ready.notify_one();
    _thread.join();
}

void ApiThread::run(const std::function<void()>& job)
{
    // The entry lives on the caller's stack; the wait below keeps it alive until loop() has set
    // done.
    Job entry { &job };
    std::unique_lock<std::mutex> lock(_mutex);
    _jobs.push_back(&entry);
    _ready.notify_one();
    _done.wait(lock, [&entry] { return entry.done; });
}

void ApiThread::loop()
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _ready.wait(lock, [this] { return _stopping || !_jobs.empty(); });
        if (_jobs.empty())
            return;
        Job* job = _jobs.front();
        _jobs.pop_front();
        // Unlocked during the job, so other callers can queue theirs meanwhile.
        lock.unlock();
        (*job->work)();
        lock.lock();
        job->done = true;
        _done.notify_all();
    }
}
