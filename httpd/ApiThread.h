#ifndef VESK_HTTPD_APITHREAD_H
#define VESK_HTTPD_APITHREAD_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The one thread that runs the API requests, in the order they come, while
// the web server's worker that took each request waits for it. Whatever the
// handlers leave cached per thread (the allocator's per-thread caches, the
// thread state of SQLite, OpenSSL and GLib) then belongs to this thread
// alone, not to each of the server's many workers, so memory stops growing
// once the handlers have run.
class ApiThread {
public:
    ApiThread();
    // Runs the jobs already handed over, then ends the thread.
    ~ApiThread();
    ApiThread(const ApiThread&) = delete;
    ApiThread& operator=(const ApiThread&) = delete;

    // Runs job on the thread; returns once it has run.
    void run(const std::function<void()>& job);

private:
    struct Job {
        const std::function<void()>* work;
        bool done = false;
    };
    void loop();

    std::mutex _mutex;
    std::condition_variable _ready; // a job was handed over, or the stop
    std::condition_variable _done; // a job has run
    std::deque<Job*> _jobs;
    bool _stopping = false;
    std::thread _thread;
};

#endif
