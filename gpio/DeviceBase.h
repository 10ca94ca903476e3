#ifndef VESK_GPIO_DEVICEBASE_H
#define VESK_GPIO_DEVICEBASE_H

#include <map>
#include <string>

class DbusManagerClient;
class GpioInfoStore;

// The hardware behind the daemon's client: every hardware callback of the
// client lands on one of these operations. The defaults do nothing.
class DeviceBase {
public:
    // client may be null: the device then runs without the central service.
    explicit DeviceBase(DbusManagerClient* client);
    virtual ~DeviceBase();
    DeviceBase(const DeviceBase&) = delete;
    DeviceBase& operator=(const DeviceBase&) = delete;

    virtual int start() { return 1; }
    virtual int onPropertyUpdateElectricDeviceChanged(int /*signalId*/) { return 1; }
    virtual int onPropertyUpdateAccessPointStarted(int /*signalId*/) { return 1; }
    virtual int onPropertyUpdateAccessPointStopped(int /*signalId*/) { return 1; }
    virtual int onPropertyUpdateWorkStationStarted(int /*signalId*/) { return 1; }
    virtual int onPropertyUpdateWorkStationStopped(int /*signalId*/) { return 1; }
    virtual int onPropertyUpdateTouchButtonEnabled(int /*signalId*/) { return 1; }
    virtual int onPropertyUpdateTouchButtonDisabled(int /*signalId*/) { return 1; }
    virtual int onPropertyEnabledOledChanged(int /*signalId*/) { return 1; }
    virtual int onPropertyEnabledSensorChanged(int /*signalId*/) { return 1; }
    virtual int onPropertyConfigOLEDChanged(int /*signalId*/) { return 1; }
    virtual int onPropertyUpdateWebServerPhysButtonsChanged(int /*signalId*/) { return 1; }
    virtual int onPropertyUpdateTimeOut(int appId, int timerId);
    virtual int onPropertyUpdateAlarm(int /*appId*/, int /*alarmId*/) { return 1; }
    virtual int onPropertyUpdatePriorityMessageSignal(int /*id*/, int /*code*/, std::string /*textId*/)
    {
        return 1;
    }
    virtual int onPropertyUpdateFanEnabled(int /*signalId*/) { return 1; }
    virtual int onPropertyUpdateBuzzerEnabled(int /*signalId*/) { return 1; }
    virtual int onRequestReportAllSensorsToZPC(int /*signalId*/) { return 1; }
    virtual int onShowErrorNotificationOnLed(int /*signalId*/) { return 1; }
    virtual int onPropertySensorMCP23017Changed(int /*signalId*/) { return 1; }
    virtual int onPropertySensorMCP4725Changed(int /*signalId*/) { return 1; }

    // Register n is central item 900 + n. Without a client nothing is
    // written and the outs stay as they are.
    void setParamItem(int n, const std::string& key, const std::string& value);
    void getParamItem(int n, std::string& key, std::string& value);

    // Appends "epoch,value,..." to the month's energy file, with a header of
    // "Epoch" and the keys when the file is new. Only once the clock is
    // synchronised and while energy collecting is on.
    void writeEnergyCsv(const std::map<std::string, int>& values);

protected:
    DbusManagerClient* _pClient;
    GpioInfoStore* _pGpioInfoStore;
};

#endif
