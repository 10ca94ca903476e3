/*
 * Answers a reboot request by filling the reply and then starting a 3000 ms timeout, so the
 * handler returns without waiting; POST ignores its body and takes the same path.
 */
#include "httpd/device/RebootHandler.h"

#include "central/DbusManagerClient.h"
#include "central/TimerInfoStore.h"
#include "common/Logger.h"

namespace {
const int kRebootTimer = 1;
const int kRebootDelayMillis = 3000;
}

int RebootHandler::handleGet(std::string& reply)
{
    reply = "{\"return\":\"reboot\"}";
    VESK_LOG_INFO("System reboot request from Portal.\n");
    // Without a client the reply is still given, but no timer is armed.
    if (_client)
        _client->getTimerInfoStore()->startTimeout(kRebootTimer, kRebootDelayMillis);
    return 0;
}

int RebootHandler::handlePost(const std::string& /*body*/, std::string& reply)
{
    return handleGet(reply);
}
