/*
 * Passes texts between threads in first-in, first-out order, bounded by number and by total bytes.
 * push refuses rather than waits, while pop sleeps until there is a text or the queue is closed;
 * after close, push fails and pop returns an empty string.
 */
#include "transport/daemon/MessageQueue.h"

MessageQueue::MessageQueue(size_t maxTexts, size_t maxBytes)
    : _maxTexts(maxTexts)
    , _maxBytes(maxBytes)
{
}

bool MessageQueue::push(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The byte limit is inclusive: with a limit of 10 and 6 held, 4 more fit but 5 do not.
        if (_closed || _texts.size() >= _maxTexts || _bytes + text.size() > _maxBytes)
            return false;
        _texts.push_back(text);
        _bytes += text.size();
    }
    _ready.notify_one();
    return true;
}

std::string MessageQueue::pop()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _ready.wait(lock, [this] { return _closed || !_texts.empty(); });
    if (_closed)
        return std::string();
    std::string text = std::move(_texts.front());
    _texts.pop_front();
    // _bytes must stay the sum of the queued sizes; the moved-out text still has the size that
    // push added.
    _bytes -= text.size();
    return text;
}

void MessageQueue::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _texts.clear();
    _bytes = 0;
}

void MessageQueue::close()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
        _texts.clear();
        _bytes = 0;
    }
    // All waiters must wake to see _closed; notify_one could leave others asleep.
    _ready.notify_all();
}

size_t MessageQueue::size()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _texts.size();
}
