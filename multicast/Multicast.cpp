/*
 * Keeps a multicast master running while discovery is wanted. The signal callbacks set _state,
 * stop the master or pass work to it, and step() starts it from the main loop. _mutexMaster guards
 * _pMaster, so no caller can use a master that stopMaster() is destroying.
 */
#include "multicast/Multicast.h"

#include "central/NetWorkInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "multicast/MulticastMaster.h"

Multicast::Multicast()
{
    enableSignals();
    if (connect() == 1)
        setInstance(this);
    else
        VESK_LOG_ERROR("Error connecting to dbus\n");
}

Multicast::~Multicast()
{
    clearInstance(this);
    stopMaster();
}

int Multicast::startMaster()
{
    std::lock_guard<std::mutex> lock(_mutexMaster);
    if (_pMaster && _pMaster->isListening())
        return -1;
    // A master whose start failed is kept, so a retry neither builds another nor starts the timer
    // twice.
    if (!_pMaster) {
        _pMaster = std::make_unique<MulticastMaster>(this);
        getTimerInfoStore()->startInterval(kAgeTimerId, kAgePeriodMillis);
    }
    _pMaster->start();
    return 0;
}

int Multicast::stopMaster()
{
    std::lock_guard<std::mutex> lock(_mutexMaster);
    if (!_pMaster)
        return -1;
    // Stopped before it is destroyed, because its pointer stays registered for datagrams until
    // stop() removes it.
    int result = _pMaster->stop();
    _pMaster.reset();
    getTimerInfoStore()->cancelInterval(kAgeTimerId);
    return result;
}

void Multicast::step()
{
    VESK_LOG_INFO("State=[%d]\n", _state.load());
    // Called on each pass while wanted: a listening master turns the call into a no-op, and a
    // failed start is tried again.
    if (_state == kWanted)
        startMaster();
    DaemonMain::sleepMillis(6000);
}

int Multicast::onPropertyUpdateWebServerProcessStopped(int)
{
    VESK_LOG_INFO("onPropertyUpdateWebServerProcessStopped.\n");
    stopMaster();
    return 1;
}

int Multicast::onPropertyUpdateRESTfulProcessStarted(int)
{
    VESK_LOG_INFO("Wifi workstation started.\n");
    // Discovery counts as wanted unless the store writes false here.
    bool enabled = true;
    getNetWorkInfoStore()->getMulticastEnabled(enabled);
    _state = enabled ? kWanted : 0;
    return 1;
}

int Multicast::onPropertyUpdateMulticastDeviceInfo(int)
{
    VESK_LOG_INFO("onPropertyUpdateMulticastDeviceInfo.\n");
    std::lock_guard<std::mutex> lock(_mutexMaster);
    if (_pMaster)
        _pMaster->postDeviceInfoToAll();
    return 1;
}

int Multicast::onPropertyUpdateTimeOut(int appId, int timerId)
{
    if (appId != getAppId() || timerId != kAgeTimerId)
        return 1;
    std::lock_guard<std::mutex> lock(_mutexMaster);
    if (_pMaster)
        _pMaster->agePeers();
    return 1;
}
