#pragma once

#include "central/DbusManagerClient.h"

#include <array>
#include <cstdint>
#include <string>

class Interpreter;

// A script number as an integer, toward zero; out of range and not-a-number
// values are clamped (not-a-number to 0).
int toInt(double value);

// The sensor failure checks.
enum SensorCheck {
    BME680_FAILURE,
    BME280_FAILURE,
    SHT30D_FAILURE,
    SHT40D_FAILURE,
    SGP40_FAILURE,
    SCD4X_FAILURE,
    PCF8591_FAILURE,
    ADS1115_FAILURE,
    MCP23017_FAILURE,
    MCP4725_FAILURE,
    HTU21D_FAILURE,
    BH1750_FAILURE,
    EZO_PH_FAILURE,
    EZO_HUM_FAILURE,
    EZO_SAND_FAILURE,
    EZO_DO_FAILURE,
    VL53L0X_FAILURE,
    KOS001_FAILURE
};

// The message and report requests.
enum MessageKind { SEND_EMAIL, SEND_SMS, SEND_TELEGRAM, REPORT_EMAIL, REPORT_TELEGRAM };

// The interpreter daemon's client of the central service, and the state and
// code behind every builtin a script can call.
class GpioBinding : public DbusManagerClient {
public:
    static constexpr int appId = 9;
    // What a builtin call yields when the builtin raises.
    static constexpr double errorValue = -5500000256.0;

    GpioBinding();
    ~GpioBinding() override;

    // A failing central call never ends this daemon.
    void onServiceReady() override { }
    void onServiceNotReady() override { }
    void onServiceError() override { }

    int onPropertyUpdateBlocklyEnabled(int signalId) override;
    int onPropertyUpdateASEnabled(int signalId) override;
    int onPropertyUpdateMLEnabled(int signalId) override;
    int onPropertyUpdateInterpreterScriptMLChanged(int signalId) override;
    int onPropertyUpdateInterpreterScriptChanged(int signalId) override;
    int onPropertyUpdateInterpreterScriptASChanged(int signalId) override;
    int onPropertyUpdateWeatherDataChanged(int signalId) override;
    int getAppId() override { return appId; }

    bool isConnected() const { return _connected; }

    // Reads the switches, the scripts and the weather data once.
    void loadInitialState();

    // Binds all 161 builtins into the interpreter.
    void registerBuiltins(Interpreter& interpreter);

    // Sensors: the device information of the hardware daemon.
    double readSensorValue(const std::string& sensor, const std::string& key);
    bool hasSensorValue(const std::string& sensor, const std::string& key);
    double sensorFailure(int check);

    // Relays 0 to 5 in the button list.
    double readRelay(int index);
    double writeRelay(int index, double value);
    double readTriggerRelay(int index);

    // Waits whole seconds while a script kind is enabled and no stop is asked.
    void delay(double seconds);

    // Variables, counters and stopwatches.
    double writePersistent(int n, double value);
    double readPersistent(int n) const { return _persistent[n - 1]; }
    double restartCounter(double n);
    double increaseCounter(double n);
    double getCounter(const std::string& n);
    double restartStopwatch(double n);
    double getStopwatch(const std::string& n);

    // Clock, planning and schedules.
    double clockReading(int which);
    double writeVegetableName(const std::string& name);
    double readSchedule(const std::string& argument, bool month);

    // Weather, messages and the network.
    double requestWeather(double value, const std::string* gps);
    double readWeatherForecast(const std::string& argument);
    double sendMessage(int which, const std::string& text);
    // Asks for a Telegram message of the text as written. The text goes to
    // the central client as base64, which it passes on unchanged: it takes
    // a text without blanks or colons to be base64 already.
    void notifyByTelegram(const std::string& text);
    double sendLocalNotification(const std::string& argument);
    double requestNetwork(bool webHook, const std::string& text);
    double setNetworkWifi(const std::string& argument);
    double getDeviceInfo(const std::string& argument);

private:
    void pushNotice(const char* defaultText, const char* textId);

    bool _connected = false;

    std::array<int, 10> _persistent {};
    std::array<double, 10> _volatile {};
    std::array<double, 20> _stopwatch {};
    std::array<double, 10> _counter {};
    std::string _lastSsid;
    std::string _lastPassphrase;
    std::string _cropName;
    int64_t _lastWebHookTime = 0;
    int64_t _lastChannelTime = 0;
    int64_t _lastWeatherTime = 0;
    bool _webHookLimitNotified = false;
    bool _channelLimitNotified = false;
    bool _weatherLimitNotified = false;
};
