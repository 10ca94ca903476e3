/*
 * Moves what arrives on the connection to the hub through one queue, so the websocket threads only
 * append and the posts happen on the queue thread. The static push functions find the receiver
 * through _instance, guarded by _instanceMutex. Each entry starts with one character for its kind,
 * which handleText() strips again.
 */
#include "transport/daemon/VeskReceiver.h"

#include "common/Logger.h"

std::mutex VeskReceiver::_instanceMutex;
VeskReceiver* VeskReceiver::_instance = nullptr;

namespace {
// The first character of a queued entry tells a frame from a marker.
const char kFrame = 'F';
const char kMarker = 'M';
} // namespace

VeskReceiver::VeskReceiver(Subject* hub)
    : ObserverBase(hub)
{
    VESK_LOG_INFO("Contructor\n");
    startQueueThread();
    std::lock_guard<std::mutex> lock(_instanceMutex);
    _instance = this;
}

VeskReceiver::~VeskReceiver()
{
    VESK_LOG_INFO("Destructor  start\n");
    {
        // Cleared before the queue stops: a push holds the same mutex, so it either finishes first
        // or finds no receiver.
        std::lock_guard<std::mutex> lock(_instanceMutex);
        _instance = nullptr;
    }
    stopQueueThread();
    VESK_LOG_INFO("Destructor end\n");
}

void VeskReceiver::push(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(_instanceMutex);
    if (_instance)
        _instance->pushMessage(entry);
}

void VeskReceiver::pushReceived(const std::string& text)
{
    if (!text.empty())
        push(kFrame + text);
}

void VeskReceiver::pushMarker(const std::string& marker)
{
    push(kMarker + marker);
}

int VeskReceiver::setActivityLifecycle(int)
{
    VESK_LOG_INFO("setActivityLifecycle::start\n");
    if (_queue)
        _queue->clear();
    VESK_LOG_INFO("setActivityLifecycle::end\n");
    return 1;
}

// A frame "M1" is queued as "FM1", so its own text cannot make it a marker. An entry with nothing
// after the first character is dropped.
void VeskReceiver::handleText(const std::string& entry)
{
    if (!_hub || entry.size() < 2)
        return;
    const std::string text = entry.substr(1);
    if (entry[0] == kMarker) {
        _hub->post(Subject::kEventLifecycle, text);
        VESK_LOG_INFO(
            text == Lifecycle::kClosed ? "VESK_WEBSOCKET_CLOSE\n" : "VESK_WEBSOCKET_ERROR_CONNECTION\n");
        return;
    }
    _hub->post(Subject::kEventReceived, text);
}
