/*
 * Passes events between the observers on one dispatch thread. Other threads post into a bounded
 * queue ordered by event type; the dispatch thread takes the first event, turns its type into a
 * notification and offers it to the observers in order of attachment until one takes it. Lifecycle
 * events go to all observers instead, then empty the queue and the pending ids. Those ids decide
 * whether a text from the node answers a request or is a call of its own.
 */
#include "transport/daemon/VeskGateway.h"

#include "central/SystemInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "records/JsonReaders.h"

#include <algorithm>

VeskGateway::VeskGateway()
{
    VESK_LOG_INFO("Contructor\n");
    _thread = std::thread([this] { run(); });
}

VeskGateway::~VeskGateway()
{
    stop();
    VESK_LOG_INFO("Destructor\n");
}

void VeskGateway::stop()
{
    // Cleared first: the wake-up carries an empty text, which run() skips, and the loop then has
    // to find the flag false.
    _running = false;
    post(kEventWake, "");
    if (_thread.joinable())
        _thread.join();
}

void VeskGateway::attach(Observer* observer)
{
    std::lock_guard<std::mutex> lock(_observersMutex);
    _observers.push_back(observer);
}

void VeskGateway::detach(Observer* observer)
{
    std::lock_guard<std::mutex> lock(_observersMutex);
    auto at = std::find(_observers.begin(), _observers.end(), observer);
    if (at != _observers.end())
        _observers.erase(at);
}

std::vector<Observer*> VeskGateway::observers()
{
    std::lock_guard<std::mutex> lock(_observersMutex);
    // A copy, so observers are called without this lock and may attach or detach from a callback.
    return _observers;
}

void VeskGateway::post(int event, const std::string& text)
{
    size_t dropped;
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(_eventMutex);
        // Lifecycle changes and wake-ups get in even when the queue is full: losing one could
        // leave observers in an old state or stop() waiting.
        if (event != kEventLifecycle && event != kEventWake
            && (_events.size() >= kMaxEvents || _eventBytes + text.size() > kMaxBytes)) {
            dropped = _drops.drop();
        } else {
            // Equal types keep their posting order.
            _events.emplace_hint(_events.upper_bound(event), event, text);
            _eventBytes += text.size();
            queued = true;
            dropped = _drops.due();
        }
    }
    // Logged after the lock is released, so a slow log holds up no other poster.
    reportDrops(dropped);
    if (queued)
        _eventReady.notify_one();
}

bool VeskGateway::waitEvent(int& event, std::string& text)
{
    {
        std::unique_lock<std::mutex> lock(_eventMutex);
        // stop() posts a wake-up event, so this wait needs no time limit.
        _eventReady.wait(lock, [this] { return !_events.empty(); });
        // The first in key order, so the type decides before the time of posting.
        auto first = _events.begin();
        event = first->first;
        text = std::move(first->second);
        _eventBytes -= std::min(_eventBytes, text.size());
        _events.erase(first);
    }
    // Drops of a flood that has ended are logged while the queue drains.
    reportDrops(_drops.due());
    return true;
}

void VeskGateway::reportDrops(size_t dropped)
{
    if (dropped > 0)
        VESK_LOG_ERROR("event queue full: %zu events dropped\n", dropped);
}

void VeskGateway::newMessageId(std::string& id)
{
    id = generateUuid();
    _pending.add(id);
}

void VeskGateway::startTimer(int observerType, int timerId, int period)
{
    // Timers belong to the first observer of type 0. ObserverBase returns 0 by default, so a
    // subclass needs its own number or it may take this call.
    for (Observer* observer : observers())
        if (observer->getObserverType() == 0) {
            observer->startTimer(observerType, timerId, period);
            return;
        }
}

void VeskGateway::cancelTimer(int observerType, int timerId)
{
    for (Observer* observer : observers())
        if (observer->getObserverType() == 0) {
            observer->cancelTimer(observerType, timerId);
            return;
        }
}

void VeskGateway::dispatchTimeout(int observerType, int timerId)
{
    // Held across the callbacks, so timeouts run one at a time; a callback that dispatches another
    // timeout would deadlock.
    std::lock_guard<std::mutex> lock(_timeoutMutex);
    for (Observer* observer : observers())
        if (observer->onTimeout(observerType, timerId))
            return;
}

void VeskGateway::dispatchMessage(int id)
{
    std::lock_guard<std::mutex> lock(_messageMutex);
    for (Observer* observer : observers())
        if (observer->onMessage(id))
            return;
}

void VeskGateway::run()
{
    while (_running) {
        int event = 0;
        std::string text;
        if (!waitEvent(event, text) || !_running || text.empty())
            continue;
        dispatch(event, text);
    }
}

void VeskGateway::dispatch(int event, const std::string& text)
{
    int notification = -1;
    switch (event) {
    case kEventReceived: {
        const std::string messageId = getJsonStringMember(text, "messageID");
        VESK_LOG_INFO("messageId=[%s]\n", LogText::escape(messageId).c_str());
        // An id still pending marks the answer to a request of this side; a missing or unknown id
        // makes the text a call of the node.
        const bool pending = !messageId.empty() && _pending.remove(messageId) == MessageIdList::kDone;
        notification = pending ? Observer::kNotifyResponse : Observer::kNotifyRequest;
        break;
    }
    case kEventReply:
    case kEventRequest:
        notification = Observer::kNotifySend;
        break;
    case kEventCommand:
        notification = Observer::kNotifyResponse;
        break;
    case kEventLifecycle: {
        const int lifecycle = Lifecycle::number(text);
        if (lifecycle >= 0)
            changeLifecycle(lifecycle);
        return;
    }
    default:
        return;
    }
    for (Observer* observer : observers())
        if (observer->onNotify(notification, text))
            return;
}

void VeskGateway::changeLifecycle(int lifecycle)
{
    {
        std::lock_guard<std::mutex> lock(_lifecycleMutex);
        for (Observer* observer : observers())
            observer->setActivityLifecycle(lifecycle);
        _pending.clear();
    }
    // This can also discard the wake-up of stop(). run() still ends, because the flag was cleared
    // before the wake-up was posted and is tested next.
    dropEvents();
}

void VeskGateway::dropEvents()
{
    _pending.clear();
    std::lock_guard<std::mutex> lock(_eventMutex);
    _events.clear();
    _eventBytes = 0;
}
