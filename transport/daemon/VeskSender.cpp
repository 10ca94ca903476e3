/*
 * Takes send notifications from the hub into a queue and writes them from the queue thread through
 * whichever VeskTransport is current at that moment.
 */
#include "transport/daemon/VeskSender.h"

#include "common/Logger.h"
#include "transport/daemon/VeskTransport.h"

VeskSender::VeskSender(Subject* hub)
    : ObserverBase(hub)
{
    VESK_LOG_INFO("Contructor\n");
    startQueueThread();
}

VeskSender::~VeskSender()
{
    VESK_LOG_INFO("Destructor start \n");
    stopQueueThread();
    VESK_LOG_INFO("Destructor end\n");
}

int VeskSender::onNotify(int event, const std::string& text)
{
    if (event != kNotifySend)
        return 0;
    pushMessage(text);
    return 1;
}

int VeskSender::setActivityLifecycle(int)
{
    VESK_LOG_INFO("setActivityLifecycle::start\n");
    if (_queue)
        _queue->clear();
    VESK_LOG_INFO("setActivityLifecycle::end\n");
    return 1;
}

// A missing or closed connection counts as a failure too. The text is not tried again; the hub
// gets a session error instead.
void VeskSender::handleText(const std::string& text)
{
    if (VeskTransport::send(text) == VeskTransport::kSent)
        return;
    VESK_LOG_ERROR("BAD Failed to send websocket packet.\n");
    if (_hub)
        _hub->post(Subject::kEventLifecycle, Lifecycle::kSessionError);
}
