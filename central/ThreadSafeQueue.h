#ifndef VESK_CENTRAL_THREADSAFEQUEUE_H
#define VESK_CENTRAL_THREADSAFEQUEUE_H

#include <deque>
#include <map>
#include <mutex>
#include <string>

// Records that the GLib handlers queue for the dispatch thread.
struct notificationSignal {
    int signalId = 0;
};

struct timeoutSignal {
    int appId = 0;
    int timerId = 0;
};

struct alarmClockSignal {
    int appId = 0;
    int alarmId = 0;
};

struct priorityMessageSignal {
    int appId = 0;
    int code = 0;
    std::string textId;
};

struct mapMessageSignal {
    int appId = 0;
    int type = 0;
    std::map<std::string, std::string> data;
};

// A first-in first-out queue guarded by its own mutex.
template <typename T> class ThreadSafeQueue {
public:
    ThreadSafeQueue() = default;
    virtual ~ThreadSafeQueue() = default;
    ThreadSafeQueue(const ThreadSafeQueue&) = delete;
    ThreadSafeQueue& operator=(const ThreadSafeQueue&) = delete;

    void push(T record)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _records.push_back(std::move(record));
    }

    // Takes the oldest record; false when the queue is empty.
    bool tryPop(T& record)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_records.empty())
            return false;
        record = std::move(_records.front());
        _records.pop_front();
        return true;
    }

private:
    std::mutex _mutex;
    std::deque<T> _records;
};

#endif
