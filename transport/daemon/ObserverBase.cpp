/*
 * Gives an observer its link to the hub and a worker thread fed by a queue. Texts pushed on other
 * threads are popped and handled in order on the worker; stopping clears the running flag, closes
 * the queue and joins. A subclass that overrides handleText must stop the thread in its own
 * destructor, while the override still exists.
 */
#include "transport/daemon/ObserverBase.h"

#include "common/Logger.h"

int Lifecycle::number(const std::string& text)
{
    if (text == kSessionError)
        return 0;
    if (text == kClosed)
        return 1;
    if (text == kConnectionError)
        return 2;
    if (text == kUnused)
        return 4;
    if (text == kStopped)
        return 5;
    return -1;
}

ObserverBase::ObserverBase(Subject* hub)
{
    VESK_LOG_INFO("ObserverBase::Contructor\n");
    if (hub) {
        hub->attach(this);
        _hub = hub;
    }
}

ObserverBase::~ObserverBase()
{
    stopQueueThread();
    ObserverBase::detach();
    _controller = nullptr;
    _dbusClient = nullptr;
}

void ObserverBase::detach()
{
    if (_hub) {
        _hub->detach(this);
        _hub = nullptr;
    }
}

void ObserverBase::startQueueThread()
{
    if (!_queue)
        _queue = std::make_unique<MessageQueue>();
    // Set before the thread starts, or loop() could find it false and end at once.
    _running = true;
    _thread = std::thread([this] { loop(); });
}

void ObserverBase::stopQueueThread()
{
    // Cleared before the close, so the woken loop() sees it and leaves.
    _running = false;
    if (_queue)
        _queue->close();
    if (_thread.joinable())
        _thread.join();
}

void ObserverBase::loop()
{
    while (_running) {
        std::string text = popMessage();
        if (!_running)
            break;
        // Drops of a flood that has ended are logged while the queue drains.
        reportDrops(_drops.due());
        if (!text.empty())
            handleText(text);
    }
}

void ObserverBase::pushMessage(const std::string& text)
{
    if (_queue)
        reportDrops(_queue->push(text) ? _drops.due() : _drops.drop());
}

void ObserverBase::reportDrops(size_t dropped)
{
    if (dropped > 0)
        VESK_LOG_ERROR("queue full: %zu texts dropped\n", dropped);
}

std::string ObserverBase::popMessage()
{
    return _queue ? _queue->pop() : std::string();
}
