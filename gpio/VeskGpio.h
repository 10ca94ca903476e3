#ifndef VESK_GPIO_VESKGPIO_H
#define VESK_GPIO_VESKGPIO_H

#include "central/DbusManagerClient.h"

class DeviceBase;

// The hardware daemon's client of the central service (app 3): forwards
// every hardware callback, unchanged, to the device object, which it owns.
class VeskGpio : public DbusManagerClient {
public:
    // subscribe: receive signals and priority messages.
    explicit VeskGpio(bool subscribe);
    ~VeskGpio() override;

    // Takes the device and starts it; false for a null device.
    bool setDevice(DeviceBase* device);

    int onPropertyUpdateWebServerPhysButtonsChanged(int signalId) override;
    int onPropertyUpdateWorkStationStarted(int signalId) override;
    int onPropertyUpdateWorkStationStopped(int signalId) override;
    int onPropertyUpdateAccessPointStarted(int signalId) override;
    int onPropertyUpdateAccessPointStopped(int signalId) override;
    int onPropertyUpdateElectricDeviceChanged(int signalId) override;
    int onPropertyUpdateFanEnabled(int signalId) override;
    int onPropertyUpdateBuzzerEnabled(int signalId) override;
    int onPropertySensorMCP4725Changed(int signalId) override;
    int onPropertySensorMCP23017Changed(int signalId) override;
    int onRequestReportAllSensorsToZPC(int signalId) override;
    int onShowErrorNotificationOnLed(int signalId) override;
    int onPropertyEnabledOledChanged(int signalId) override;
    int onPropertyEnabledSensorChanged(int signalId) override;
    int onPropertyUpdateTouchButtonEnabled(int signalId) override;
    int onPropertyUpdateTouchButtonDisabled(int signalId) override;
    int onPropertyConfigOLEDChanged(int signalId) override;
    int onPropertyUpdatePriorityMessageSignal(int appId, int code, std::string textId) override;
    int onPropertyUpdateTimeOut(int appId, int timerId) override;
    int onPropertyUpdateAlarm(int appId, int alarmId) override;
    int getAppId() override { return 3; }

private:
    DeviceBase* _pDeviceType = nullptr;
};

#endif
