/*
 * Links the hardware daemon to the central service and passes its callbacks to one device object.
 * Subscriptions are enabled before connect(), and only a successful connection registers the
 * instance and the watchdog. The device arrives later through setDevice(); until then callbacks
 * are accepted and dropped. They return true whatever the device does, so its results do not
 * travel back to the service.
 */
#include "gpio/VeskGpio.h"

#include "common/Logger.h"
#include "gpio/DeviceBase.h"

VeskGpio::VeskGpio(bool subscribe)
{
    if (subscribe) {
        enableSignals();
        enablePriorityMessages();
    }
    if (connect() == 1) {
        setInstance(this);
        registerWatchDog();
    }
}

VeskGpio::~VeskGpio()
{
    // No callback may run on the device while it goes, and its parts still
    // reach the central service while they stop.
    clearInstance(this);
    delete _pDeviceType;
    _pDeviceType = nullptr;
}

bool VeskGpio::setDevice(DeviceBase* device)
{
    // Stored before start(), so callbacks that arrive while the device is starting already reach
    // it.
    _pDeviceType = device;
    if (!device)
        return false;
    device->start();
    return true;
}

#define VESK_GPIO_FORWARD(name)                                                                              \
    int VeskGpio::name(int signalId)                                                                         \
    {                                                                                                        \
        if (_pDeviceType)                                                                                    \
            _pDeviceType->name(signalId);                                                                    \
        return true;                                                                                         \
    }

// One expansion for each callback whose sole argument is signalId; those with other arguments are
// written out below. A new signal of this kind needs a line here and a declaration in the class.
VESK_GPIO_FORWARD(onPropertyUpdateWebServerPhysButtonsChanged)
VESK_GPIO_FORWARD(onPropertyUpdateWorkStationStarted)
VESK_GPIO_FORWARD(onPropertyUpdateWorkStationStopped)
VESK_GPIO_FORWARD(onPropertyUpdateAccessPointStarted)
VESK_GPIO_FORWARD(onPropertyUpdateAccessPointStopped)
VESK_GPIO_FORWARD(onPropertyUpdateElectricDeviceChanged)
VESK_GPIO_FORWARD(onPropertyUpdateFanEnabled)
VESK_GPIO_FORWARD(onPropertyUpdateBuzzerEnabled)
VESK_GPIO_FORWARD(onPropertySensorMCP4725Changed)
VESK_GPIO_FORWARD(onPropertySensorMCP23017Changed)
VESK_GPIO_FORWARD(onRequestReportAllSensorsToZPC)
VESK_GPIO_FORWARD(onShowErrorNotificationOnLed)
VESK_GPIO_FORWARD(onPropertyEnabledOledChanged)
VESK_GPIO_FORWARD(onPropertyEnabledSensorChanged)
VESK_GPIO_FORWARD(onPropertyUpdateTouchButtonEnabled)
VESK_GPIO_FORWARD(onPropertyUpdateTouchButtonDisabled)
VESK_GPIO_FORWARD(onPropertyConfigOLEDChanged)

#undef VESK_GPIO_FORWARD

int VeskGpio::onPropertyUpdatePriorityMessageSignal(int appId, int code, std::string textId)
{
    if (_pDeviceType)
        _pDeviceType->onPropertyUpdatePriorityMessageSignal(appId, code, textId);
    return true;
}

int VeskGpio::onPropertyUpdateTimeOut(int appId, int timerId)
{
    // Timeouts of other apps are acknowledged but neither logged nor forwarded: getAppId() gives 3
    // here, so an appId of 4 returns at once.
    if (appId != getAppId())
        return true;
    VESK_LOG_INFO("onPropertyUpdateTimeOut::appId=[%d] and id=[%d]\n", appId, timerId);
    if (_pDeviceType)
        _pDeviceType->onPropertyUpdateTimeOut(appId, timerId);
    else
        VESK_LOG_INFO("onPropertyUpdateTimeOut::_pDeviceType is NULL\n");
    return true;
}

int VeskGpio::onPropertyUpdateAlarm(int appId, int alarmId)
{
    // The same filter as for timeouts, so alarms of other apps do not reach the device.
    if (appId != getAppId())
        return true;
    if (_pDeviceType)
        _pDeviceType->onPropertyUpdateAlarm(appId, alarmId);
    return true;
}
