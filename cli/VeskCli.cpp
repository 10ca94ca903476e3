/*
 * Connects the tool to the central service and logs the updates it receives. The constructor
 * chooses the message kinds, connects, and only then registers the object as the instance; the
 * destructor takes that registration back. The handlers return 1 for an update they took.
 */
#include "cli/VeskCli.h"

#include "central/TimerInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"

VeskCli::VeskCli(bool signalsOn)
{
    if (signalsOn) {
        enableSignals();
        enablePriorityMessages();
        enableMapMessages();
    }
    // Only 1 counts as connected. With another result the object still exists, but it is not set
    // as the instance.
    if (connect() == 1) {
        VESK_LOG_INFO("Connected Database successfully\n");
        setInstance(this);
    }
}

VeskCli::~VeskCli()
{
    clearInstance(this);
}

int VeskCli::onPropertyUpdateWebServerSsidChanged(std::string ssid, std::string)
{
    // The passphrase is never logged.
    VESK_LOG_INFO(
        "onPropertyUpdateWebServerSsidChanged ssid=[%s] and pass=[***]\n", LogText::escape(ssid).c_str());
    return 1;
}

int VeskCli::onPropertyUpdateElectricDeviceChanged(int)
{
    VESK_LOG_INFO("onPropertyUpdateElectricDeviceChanged\n");
    return 1;
}

int VeskCli::onPropertyUpdatePriorityMessageSignal(int, int, std::string text)
{
    VESK_LOG_INFO("onPropertyUpdatePriorityMessageSignal message=[%s]\n", LogText::escape(text).c_str());
    return 1;
}

int VeskCli::onPropertyUpdateMapMessageSignal(int, int, std::map<std::string, std::string>)
{
    VESK_LOG_INFO("onPropertyUpdateMapMessageSignal\n");
    return 1;
}

int VeskCli::onPropertyUpdateTimeOut(int appId, int timerId)
{
    // Timeouts carrying another program's app id are declined with 0 and not logged.
    if (appId != getAppId())
        return 0;
    VESK_LOG_INFO("onPropertyUpdateTimeOut id=[%d]\n", timerId);
    return 1;
}

void VeskCli::startTimer()
{
    getTimerInfoStore()->startTimeout(2, 5);
}
