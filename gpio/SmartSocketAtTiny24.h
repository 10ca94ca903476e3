#ifndef VESK_GPIO_SMARTSOCKETATTINY24_H
#define VESK_GPIO_SMARTSOCKETATTINY24_H

#include "gpio/DeviceBase.h"
#include "gpio/RelayStateRecords.h"
#include "gpio/iVeskGPIO.h"

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace JsonHttpd {
class JsonHttpdButton;
}
class SensorDataCollector;
class VeskBlinkingLedSmartSocketAtTiny24;
class VeskButtonSmartSocketAtTiny24;
class VeskFanSmartSocketAtTiny24;
class VeskOLedSmartSocketAtTiny24;
class VeskSensorSmartSocketAtTiny24;

// The smart socket: two relays and two push buttons on the companion board,
// status LEDs, buzzer, fan, display and the sensor hub. Runs the relay
// schedules, publishes relay and sensor state through the central service and
// cycles the display pages. Handlers run on the client's dispatch thread
// unless noted.
class SmartSocketAtTiny24 : public DeviceBase, public iVeskGPIO {
public:
    static constexpr int kSensorHealthPeriodMillis = 300000;

    explicit SmartSocketAtTiny24(DbusManagerClient* client);
    ~SmartSocketAtTiny24() override;

    int start() override;

    // Relays, buttons, schedules and energy records.
    int onPropertyUpdateWebServerPhysButtonsChanged(int signalId) override;
    int onPropertyUpdateElectricDeviceChanged(int signalId) override;
    int onPropertyUpdateAlarm(int appId, int alarmId) override;
    int onPropertyUpdateTimeOut(int appId, int timerId) override;

    // Sensors.
    int onPropertyEnabledSensorChanged(int signalId) override;
    int onRequestReportAllSensorsToZPC(int signalId) override;

    // Display.
    int onPropertyEnabledOledChanged(int signalId) override;
    int onPropertyConfigOLEDChanged(int signalId) override;
    int onPropertyUpdatePriorityMessageSignal(int id, int code, std::string textId) override;

    // Fan, buzzer, LEDs, board buttons and analog outputs.
    int onPropertyUpdateAccessPointStarted(int signalId) override;
    int onPropertyUpdateAccessPointStopped(int signalId) override;
    int onPropertyUpdateWorkStationStarted(int signalId) override;
    int onPropertyUpdateWorkStationStopped(int signalId) override;
    int onPropertyUpdateTouchButtonEnabled(int signalId) override;
    int onPropertyUpdateTouchButtonDisabled(int signalId) override;
    int onPropertyUpdateFanEnabled(int signalId) override;
    int onPropertyUpdateBuzzerEnabled(int signalId) override;
    int onShowErrorNotificationOnLed(int signalId) override;
    int onPropertySensorMCP23017Changed(int signalId) override;
    int onPropertySensorMCP4725Changed(int signalId) override;

    // iVeskGPIO
    void lock() override;
    void unlock() override;
    // Relay polling thread.
    int onRelayStateChanged(int index, int value) override;
    // Sensor hub thread.
    int updateValueOfSensor() override;
    int updateDataCollectors() override;
    int getMcp23017Settings(std::string& portA, std::string& portB) override;
    int getMcp4725Voltage(std::string& voltage) override;

    // Relays and schedules.
    // Reads item 604 into the registers; bit n set: relay n+1's register
    // changed. stood: set when registers changed since the list was seen (an
    // entry was left for them, or a schedule's): the list is to be published
    // anew. unseen: the schedules whose registers changed so (bit n:
    // schedule n), for takeUnseenSchedules.
    unsigned updateDbFromJsonPhysButtons(bool* stood = nullptr, unsigned* unseen = nullptr);
    void setSocket0On();
    void setSocket1On();
    void startAlarmClock(int enabledRegister, int timeRegister, int alarmId);
    // schedule: 0 to 3, alarm clock 1 to 4.
    void checkSocketTimer(int schedule);
    // Runs once every enabled schedule of those given (bit n: schedule n)
    // whose time fell within its minute before now; true when one ran.
    // Called with the relay mutex held.
    bool runDueSchedules(unsigned schedules = 0xFu);
    // A relay's new state as the poller read it after a press.
    struct Press {
        int relay;
        std::string state;
    };
    // Publishes the relays: item 604, text 6, the energy row and the record;
    // a press first goes into item 604, then into its register. signalled:
    // for signal 500, which brings the registers it finds: their schedules
    // are armed, not run.
    void loadPhysButtons(const std::optional<Press>& press = std::nullopt, bool signalled = false);
    void notifyRelayChanged(const std::string& relay1, const std::string& relay2);
    void collectDataRelay(const std::string& relay1, const std::string& relay2, bool force);

    // Sensors.
    void EnableSensor();
    void disableSensor(bool final);
    void sendMessageSensorChanged();
    void collectDataSensor();
    void monitorSensor();
    // A health-check expiry: monitorSensor, unless it comes within half the
    // check's period of the end of the last check (its restart included).
    void checkSensorHealth();
    bool healthCheckIsDue() const;

    // Display.
    void enableOled();
    void disableOled(bool final);
    void detectOled();
    void showSplashOnOled();
    void showTextOnOLED(const std::wstring& text);
    void showNextOledPage();
    std::string getSensorValueText(const std::string& textId);

    void blinkErrorLed();

private:
    struct RelayRecord {
        int registerId;
        std::string key;
        std::string state;
        std::string label;
        int group;
    };
    struct ScheduleRecord {
        int alarmId;
        int group;
        int index;
        int enabledRegister;
        int timeRegister;
        int actionRegister;
        int onCode;
        int offCode;
    };

    std::string readRegister(int n);
    void writeRegister(int n, const std::string& value);
    void sendMapMessage(const std::map<std::string, std::string>& values);
    // These return the relays whose register changed (bit 0 relay 1, bit 1
    // relay 2); driveRelays switches those from their registers.
    // registers: takes the values of the registers the entry sets.
    unsigned applyListEntry(
        const JsonHttpd::JsonHttpdButton& entry, RelayStateRecords::Registers* registers = nullptr);
    // Applies the entries of a list that differ from the list this daemon
    // last wrote or applied (seen): the owner's wishes; the list (its text)
    // is then the seen one. stood and unseen: as above.
    unsigned applyChangedEntries(const std::vector<JsonHttpd::JsonHttpdButton>& list, const std::string& text,
        const std::vector<JsonHttpd::JsonHttpdButton>& seen, bool* stood = nullptr,
        unsigned* unseen = nullptr);
    // Sets the seen list and the registers that go with it.
    void setSeen(const std::string& list, const RelayStateRecords::Registers& registers);
    // The registers a list entry sets: a relay's, or a schedule's three.
    std::vector<int> entryRegisters(const JsonHttpd::JsonHttpdButton& entry) const;
    unsigned applyButtonEntry(int group, const std::string& value);
    void driveRelays(unsigned relays);
    // Switches each relay whose register differs from the state this daemon
    // last drove it to: a switch another program wrote whose signal 500 has
    // not come (or never will). Returns those relays.
    unsigned driveUndrivenRelays();
    // The periodic look: publishes the relays (and applies a waiting list)
    // when a relay's or a schedule's register or item 604 was written
    // without its signal.
    void lookAtRelays();
    // The schedules (bit n: schedule n) whose registers differ from those
    // seen with the list: written without their signal since.
    unsigned unseenSchedules(const RelayStateRecords::Registers& registers) const;
    // Arms or cancels the alarm clocks of those schedules as their
    // registers say.
    void startAlarmClocks(unsigned schedules);
    // Schedules whose registers were written without their signal, found at
    // a look: as with a list found so, one whose minute is running runs now
    // (runDueSchedules), and the alarm clocks of the others follow their
    // registers.
    void takeUnseenSchedules(unsigned schedules);
    // Those of the schedules given that runDueSchedules would run now.
    unsigned dueSchedules(unsigned schedules);
    // stored: item 604 as read (compact JSON), unset when it could not be read.
    bool applyUnseenButtons(std::optional<std::string>* stored = nullptr);
    std::vector<JsonHttpd::JsonHttpdButton> buildButtonList(const RelayStateRecords::Registers& registers);
    // The start's look at what changed while this daemon was away: relays,
    // schedules, and the schedules due within their minute.
    void startRelays();
    // The schedule check with the relay mutex held: true when it ran.
    bool fireScheduleIfDue(int schedule);
    int localSecondsOfDay();
    // The schedule's minute: from its time to sixty seconds after it.
    static bool withinScheduleMinute(int alarmSeconds, int nowSeconds);
    // False when the values are not a schedule's.
    bool applyAlarmEntry(int group, int id, const std::vector<std::string>& values);

    // The hub and the collectors, without writing anything (destructor).
    void deleteSensorHub();
    // The sensor-entry map message shared by the change message and the report.
    void publishSensorEntry(
        const std::string& name, const std::vector<std::string>& desc, const std::vector<double>& values);

    // Display parts that run with the device mutex already held.
    void drawTextLocked(const std::wstring& text);
    void removeOledLocked();
    int showPageStep(bool wifiCycle);
    int showPage(bool wifiCycle, int position);
    bool pageEnabled(int flag, const char* function);
    int showNetworkStatus();
    int showLocalIpOnOled();
    int showDateOnOled();
    int showWifiOnOled();
    int showHotspotNameOnOled();
    int showHotspotPassOnOled();
    int showUrlOnOled();
    int showSensorPage(int flag, const char* function, const std::string& textId, int page);
    void startTimeout(int timerId, int millis);
    void startInterval(int timerId, int millis);
    void cancelTimeout(int timerId);
    void cancelInterval(int timerId);

    VeskButtonSmartSocketAtTiny24* _pButton = nullptr;
    // Read by the hub thread, set and cleared by the dispatch thread.
    std::atomic<VeskSensorSmartSocketAtTiny24*> _pSensor { nullptr };
    VeskBlinkingLedSmartSocketAtTiny24* _pBlinkingLed = nullptr;
    VeskOLedSmartSocketAtTiny24* _pOled = nullptr;
    VeskFanSmartSocketAtTiny24* _pFan = nullptr;

    pthread_mutex_t _deviceMutex;
    pthread_mutex_t _displayMutex;
    int _displayReaders = 0;
    sem_t _displaySemaphore;

    std::atomic<int> _networkState { 1 };
    bool _sensorEnabled = false;
    bool _oledEnabled = false;
    bool _fanStarted = false;

    RelayRecord _relays[2];
    ScheduleRecord _schedules[4];
    // When each schedule last ran (its time of day and the clock then).
    struct LastRun {
        int alarmSeconds = -1;
        std::time_t at = 0;
    };
    LastRun _lastRuns[4];
    bool _displayFlags[12] = {};

    // Serialises the relay polling thread's relay change with the dispatch
    // thread's register, button-list and energy updates.
    std::mutex _relayMutex;
    // Set while the start has not yet looked at the relays.
    bool _relaysPending = false;
    RelayStateRecords _records;
    // The registers as they were when the seen list was last set: a register
    // that differs from them changed since, and a list entry does not
    // overrule it.
    std::optional<RelayStateRecords::Registers> _seenRegisters;
    std::string _previousRelay1;
    std::string _previousRelay2;
    std::string _energyRelay1;
    std::string _energyRelay2;

    // Serialises the collectors between the hub thread and the dispatch thread.
    std::mutex _collectorsMutex;
    std::vector<SensorDataCollector*> _collectors;
    int _preTimeStamp = 0;
    std::optional<std::chrono::steady_clock::time_point> _lastHealthCheck;

    int _wifiPageIndex = 0;
    int _hotspotPageIndex = 0;
    int _blinkStep = 0;
    int _blinkPhase = 0;
};

#endif
