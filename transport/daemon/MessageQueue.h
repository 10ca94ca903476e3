#ifndef VESK_TRANSPORT_MESSAGEQUEUE_H
#define VESK_TRANSPORT_MESSAGEQUEUE_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

// A first-in first-out queue of texts between threads. It holds at most
// maxTexts texts and maxBytes bytes: what does not fit is dropped, so a flood
// from the network cannot grow the process without bound.
class MessageQueue {
public:
    explicit MessageQueue(size_t maxTexts = 1024, size_t maxBytes = 8u << 20);

    // False when the text was dropped (queue full or closed).
    bool push(const std::string& text);
    // The front text, waiting as long as it takes; empty once closed.
    std::string pop();
    void clear();
    // Wakes every waiter; later pushes are dropped.
    void close();
    size_t size();

private:
    std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<std::string> _texts;
    size_t _bytes = 0;
    size_t _maxTexts;
    size_t _maxBytes;
    bool _closed = false;
};

#endif
