/*
 * Makes the daemon's stores, sensor readings and messages callable from scripts. The constructor
 * connects and seeds the local state, loadInitialState() copies the script switches and texts into
 * the shared ScriptConfiguration, and the property handlers repeat that copy for one item at a
 * time. registerBuiltins() gives an interpreter its named functions, most of them closures that
 * come back to this object when called. They hold a bare pointer to it, so the binding must
 * outlive their use, and interpreters registered with the same binding share its variables.
 */
#include "interpreter/GpioBinding.h"

#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "central/PrivateSettingInfoStore.h"
#include "central/SensorDataInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "interpreter/Interpreter.h"
#include "interpreter/ScriptConfiguration.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

GpioBinding::GpioBinding()
{
    enableSignals();
    if (connect() == 1) {
        _connected = true;
        setInstance(this);
        registerWatchDog();
    }
    _lastSsid.clear();
    _lastPassphrase.clear();
    _cropName.clear();
    // Variables are numbered from 1 in the store and from 0 in the array. A read that does not
    // return 0 leaves its slot as it was.
    for (int n = 1; n <= 10; ++n) {
        int value = 0;
        if (getPrivateSettingInfoStore()->getPrivateInt(n, value) == 0)
            _persistent[n - 1] = value;
    }
    // One reading of the clock starts the stopwatches and the three last-request times together,
    // so none of them begins at the epoch, which would look like decades gone by.
    const double now = static_cast<double>(nowEpochSeconds());
    _stopwatch.fill(now);
    _lastWebHookTime = _lastChannelTime = _lastWeatherTime = static_cast<int64_t>(now);
}

GpioBinding::~GpioBinding()
{
    clearInstance(this);
}

namespace {

// Rereads one switch of the script engines.
int reloadFlag(HttpdInfoStore* store, int (HttpdInfoStore::*read)(bool&),
    std::atomic<bool> ScriptConfiguration::*flag, bool unread)
{
    // This preset stands when the store leaves the variable alone, as the return code is not
    // consulted. The handlers below pass true for Blockly and AS and false for ML.
    bool enabled = unread;
    (store->*read)(enabled);
    ScriptConfiguration::getInstance()->*flag = enabled;
    return 0;
}

// Rereads one stored text for the script engines.
template <typename Store>
int reloadText(
    Store* store, int (Store::*read)(std::string&), void (ScriptConfiguration::*apply)(const std::string&))
{
    // Starts empty, so a read that writes nothing hands an empty text to the setter in place of
    // the earlier one.
    std::string text;
    (store->*read)(text);
    (ScriptConfiguration::getInstance()->*apply)(text);
    return 0;
}

} // namespace

// The argument is ignored: the call only says that something changed, and the current value comes
// from the store.
int GpioBinding::onPropertyUpdateBlocklyEnabled(int)
{
    return reloadFlag(
        getHttpdInfoStore(), &HttpdInfoStore::getBlocklyEnabled, &ScriptConfiguration::blocklyEnabled, true);
}

int GpioBinding::onPropertyUpdateASEnabled(int)
{
    return reloadFlag(
        getHttpdInfoStore(), &HttpdInfoStore::getASEnabled, &ScriptConfiguration::asEnabled, true);
}

int GpioBinding::onPropertyUpdateMLEnabled(int)
{
    return reloadFlag(
        getHttpdInfoStore(), &HttpdInfoStore::getMLEnabled, &ScriptConfiguration::mlEnabled, false);
}

int GpioBinding::onPropertyUpdateInterpreterScriptMLChanged(int)
{
    return reloadText(
        getHttpdInfoStore(), &HttpdInfoStore::readInterpreterScriptML, &ScriptConfiguration::setScriptML);
}

int GpioBinding::onPropertyUpdateInterpreterScriptChanged(int)
{
    return reloadText(
        getHttpdInfoStore(), &HttpdInfoStore::readInterpreterScript, &ScriptConfiguration::setScript);
}

int GpioBinding::onPropertyUpdateInterpreterScriptASChanged(int)
{
    return reloadText(
        getHttpdInfoStore(), &HttpdInfoStore::readInterpreterScriptAS, &ScriptConfiguration::setScriptAS);
}

// Reads from a different store than the scripts do, which is why reloadText() takes the store type
// as a template parameter.
int GpioBinding::onPropertyUpdateWeatherDataChanged(int)
{
    return reloadText(getSocialMediaInfoStore(), &SocialMediaInfoStore::readWeatherData,
        &ScriptConfiguration::setWeatherData);
}

// Goes through the change handlers themselves, so the first load and later updates follow the same
// path. The numbers passed have no effect, because the handlers leave their parameter unused.
void GpioBinding::loadInitialState()
{
    onPropertyUpdateBlocklyEnabled(12);
    onPropertyUpdateASEnabled(13);
    onPropertyUpdateMLEnabled(16);
    onPropertyUpdateInterpreterScriptChanged(14);
    onPropertyUpdateInterpreterScriptASChanged(15);
    onPropertyUpdateInterpreterScriptMLChanged(17);
    onPropertyUpdateWeatherDataChanged(1121);
}

// Sleeps in steps of one second, so that switching off the engines or stopping the daemon ends a
// long wait within about a second. A fraction is rounded up: 2.5 runs the loop for 0, 1 and 2 and
// waits three seconds.
void GpioBinding::delay(double seconds)
{
    for (long long i = 0; i < seconds; ++i) {
        if (!ScriptConfiguration::getInstance()->anyEnabled() || !DaemonMain::isRunning())
            return;
        DaemonMain::sleepMillis(1000);
    }
}

namespace {
// Relay, stopwatch and variable numbers as the scripts name them.
const char* const persistentNames[10][2] = { { "WRITE_TEMPORATY_VAR_01", "READ_TEMPORATY_VAR_01" },
    { "WRITE_TEMPORATY_VAR_02", "READ_TEMPORATY_VAR_02" },
    { "WRITE_TEMPORATY_VAR_03", "READ_TEMPORATY_VAR_03" },
    { "WRITE_TEMPORATY_VAR_04", "READ_TEMPORATY_VAR_04" },
    { "WRITE_TEMPORATY_VAR_05", "READ_TEMPORATY_VAR_05" },
    { "WRITE_TEMPORATY_VAR_06", "READ_TEMPORATY_VAR_06" },
    { "WRITE_TEMPORATY_VAR_07", "READ_TEMPORATY_VAR_07" },
    { "WRITE_TEMPORATY_VAR_08", "READ_TEMPORATY_VAR_08" },
    { "WRITE_TEMPORATY_VAR_09", "READ_TEMPORATY_VAR_09" },
    { "WRITE_TEMPORATY_VAR_10", "READ_TEMPORATY_VAR_10" } };
// Column 0 holds the write name and column 1 the read name; the row is the variable number less
// one. Scripts must use the names exactly as spelled, so a changed spelling breaks the scripts
// that rely on it.
const char* const volatileNames[10][2] = { { "WRITE_VOLATILE_VAR_01", "READ_VOLATILE_VAR_01" },
    { "WRITE_VOLATILE_VAR_02", "READ_VOLATILE_VAR_02" }, { "WRITE_VOLATILE_VAR_03", "READ_VOLATILE_VAR_03" },
    { "WRITE_VOLATILE_VAR_04", "READ_VOLATILE_VAR_04" }, { "WRITE_VOLATILE_VAR_05", "READ_VOLATILE_VAR_05" },
    { "WRITE_VOLATILE_VAR_06", "READ_VOLATILE_VAR_06" }, { "WRITE_VOLATILE_VAR_07", "READ_VOLATILE_VAR_07" },
    { "WRITE_VOLATILE_VAR_08", "READ_VOLATILE_VAR_08" }, { "WRITE_VOLATILE_VAR_09", "READ_VOLATILE_VAR_09" },
    { "WRITE_VOLATILE_VAR_10", "READ_VOLATILE_VAR_10" } };
// Rows 0 to 5 stand for relays 1 to 6, and the zero-based row is what writeRelay() and readRelay()
// receive.
const char* const relayNames[6][2] = { { "WRITE_RELAY1", "READ_RELAY1" }, { "WRITE_RELAY2", "READ_RELAY2" },
    { "WRITE_RELAY3", "READ_RELAY3" }, { "WRITE_RELAY4", "READ_RELAY4" }, { "WRITE_RELAY5", "READ_RELAY5" },
    { "WRITE_RELAY6", "READ_RELAY6" } };
const char* const triggerNames[6] = { "READ_TRIGGER_RELAY1", "READ_TRIGGER_RELAY2", "READ_TRIGGER_RELAY3",
    "READ_TRIGGER_RELAY4", "READ_TRIGGER_RELAY5", "READ_TRIGGER_RELAY6" };
} // namespace

// The registered closures capture names, codes and indexes by value, since the helper lambdas and
// loop variables below are gone by the time a script makes a call.
void GpioBinding::registerBuiltins(Interpreter& interpreter)
{
    // The parameter type fixes which kind of function reaches bindFunction(), numeric here and
    // text in the next helper. A numeric function that a script calls without an argument receives
    // 0.
    auto numeric = [&](const char* name, NumericBuiltin function) {
        interpreter.bindFunction(name, std::move(function));
    };
    auto text = [&](const char* name, TextBuiltin function) {
        interpreter.bindFunction(name, std::move(function));
    };
    // Registers a sensor value under a script name. The sensor and key strings are copied into the
    // closure, and readSensorValue() is asked anew at each call; the script's argument is ignored.
    auto reading
        = [&](const char* name, const std::string& sensor, const std::string& key, bool setInput = false) {
              numeric(name, [this, sensor, key, setInput](double) {
                  if (setInput)
                      getSensorDataInfoStore()->setPcf8591Direction(true);
                  return readSensorValue(sensor, key);
              });
          };
    // Lets scripts ask about a sensor's failure separately from its value; the check code given
    // here is fixed in the closure.
    auto failure = [&](const char* name, int check) {
        numeric(name, [this, check](double) { return sensorFailure(check); });
    };

    reading("BME680_READ_TEMPERATURE", SensorNameConst::bme680, SensorTextIdConst::temperature);
    reading("BME680_READ_HUMIDITY", SensorNameConst::bme680, SensorTextIdConst::humidity);
    reading("BME680_READ_PRESSURE", SensorNameConst::bme680, SensorTextIdConst::pressure);
    reading("BME680_READ_IAQ", SensorNameConst::bme680, SensorTextIdConst::iaq);
    reading("BME680_READ_CO2", SensorNameConst::bme680, SensorTextIdConst::co2);
    failure("BEM680_READ_FAILURE", BME680_FAILURE);
    reading("BME280_READ_TEMPERATURE", SensorNameConst::bme280, SensorTextIdConst::temperature);
    reading("BME280_READ_HUMIDITY", SensorNameConst::bme280, SensorTextIdConst::humidity);
    reading("BME280_READ_PRESSURE", SensorNameConst::bme280, SensorTextIdConst::pressure);
    failure("BEM280_READ_FAILURE", BME280_FAILURE);
    reading("SHT30D_READ_TEMPERATURE", SensorNameConst::sht3xd, SensorTextIdConst::temperature);
    reading("SHT30D_READ_HUMIDITY", SensorNameConst::sht3xd, SensorTextIdConst::humidity);
    failure("SHT30D_READ_FAILURE", SHT30D_FAILURE);
    reading("SHT40D_READ_TEMPERATURE", SensorNameConst::sht4xd, SensorTextIdConst::temperature);
    reading("SHT40D_READ_HUMIDITY", SensorNameConst::sht4xd, SensorTextIdConst::humidity);
    failure("SHT40D_READ_FAILURE", SHT40D_FAILURE);
    reading("SGP40_READ_VOC_MEASUREMENTS", SensorNameConst::sgp40, SensorTextIdConst::vocs);
    reading("SGP40_READ_VOC_INDEX", SensorNameConst::sgp40, SensorTextIdConst::vocIndex);
    failure("SGP40_READ_FAILURE", SGP40_FAILURE);
    reading("SCD4X_READ_TEMPERATURE", SensorNameConst::scd4x, SensorTextIdConst::temperature);
    reading("SCD4X_READ_HUMIDITY", SensorNameConst::scd4x, SensorTextIdConst::humidity);
    reading("SCD4X_READ_CO2", SensorNameConst::scd4x, SensorTextIdConst::co2);
    failure("SCD4X_READ_FAILURE", SCD4X_FAILURE);
    reading("ADC_READ_PCF8591_A0", SensorNameConst::pcf8591, SensorTextIdConst::adcIn01);
    // The last argument makes the closure set the PCF8591 direction to input before it reads.
    // DAC_WRITE_PCF8591_VOLT below sets the opposite, so after a write these reads have to switch
    // it back.
    reading("ADC_READ_PCF8591_A1", SensorNameConst::pcf8591, SensorTextIdConst::adcIn02, true);
    reading("ADC_READ_PCF8591_A2", SensorNameConst::pcf8591, SensorTextIdConst::adcIn03, true);
    reading("ADC_READ_PCF8591_A3", SensorNameConst::pcf8591, SensorTextIdConst::adcIn04, true);
    failure("ADC_READ_PCF8591_FAILURE", PCF8591_FAILURE);
    // The direction is switched away from input before the voltage is handed over. The 0 returned
    // is a fixed value, not a status.
    numeric("DAC_WRITE_PCF8591_VOLT", [this](double volts) {
        getSensorDataInfoStore()->setPcf8591Direction(false);
        getSensorDataInfoStore()->setPcf8591Volt(volts);
        return 0.0;
    });
    numeric("DAC_WRITE_MCP4725_VOLT", [this](double volts) {
        getSensorDataInfoStore()->setMcp4725Volt(volts);
        return 0.0;
    });
    failure("ADC_READ_MCP4725_FAILURE", MCP4725_FAILURE);
    failure("READ_GPIO_MCP2017_FAILURE", MCP23017_FAILURE);
    reading("ADC_READ_ADS1115_A0", SensorNameConst::ads1115, SensorTextIdConst::adcIn01);
    reading("ADC_READ_ADS1115_A1", SensorNameConst::ads1115, SensorTextIdConst::adcIn02);
    reading("ADC_READ_ADS1115_A2", SensorNameConst::ads1115, SensorTextIdConst::adcIn03);
    reading("ADC_READ_ADS1115_A3", SensorNameConst::ads1115, SensorTextIdConst::adcIn04);
    failure("ADC_READ_ADS1115_FAILURE", ADS1115_FAILURE);
    reading("HTU21D_READ_TEMPERATURE", SensorNameConst::htu21d, SensorTextIdConst::temperature);
    reading("HTU21D_READ_HUMIDITY", SensorNameConst::htu21d, SensorTextIdConst::humidity);
    failure("HTU21D_READ_FAILURE", HTU21D_FAILURE);
    reading("BH1750_READ_BRIGHTNESS", SensorNameConst::ht1750, SensorTextIdConst::brightness);
    failure("BH1750_READ_FAILURE", BH1750_FAILURE);
    reading("EZO_READ_PH", SensorNameConst::ezopH, SensorTextIdConst::ph);
    failure("EZO_READ_PH_FAILURE", EZO_PH_FAILURE);
    reading("EZO_HUM_READ_HUM", SensorNameConst::ezoHum, SensorTextIdConst::humidity);
    reading("EZO_HUM_READ_TEMPERATURE", SensorNameConst::ezoHum, SensorTextIdConst::temperature);
    failure("EZO_HUM_READ_FAILURE", EZO_HUM_FAILURE);
    reading("EZO_SAND_READ_PMM", SensorNameConst::ezoConductivity, SensorTextIdConst::sanlinity);
    failure("EZO_SAND_READ_FAILURE", EZO_SAND_FAILURE);
    reading("EZO_DO_READ_PPM", SensorNameConst::ezoDissolvedOxygen, SensorTextIdConst::dissolvedOxygen);
    failure("EZO_DO_READ_FAILURE", EZO_DO_FAILURE);
    reading("ST_READ_VL53L0X", SensorNameConst::vl53l0x, SensorTextIdConst::distance);
    failure("ST_READ_VL53L0X_FAILURE", VL53L0X_FAILURE);
    reading("KOS001_READ_CO", SensorNameConst::theKoS001, SensorTextIdConst::carbonMonoxide);
    reading("KOS001_READ_NO2", SensorNameConst::theKoS001, SensorTextIdConst::nitrogenOxide);
    reading("KOS001_READ_NH3", SensorNameConst::theKoS001, SensorTextIdConst::ammonia);
    reading("KOS001_READ_H2S", SensorNameConst::theKoS001, SensorTextIdConst::h2s);
    reading("KOS001_READ_SO2", SensorNameConst::theKoS001, SensorTextIdConst::s02);
    failure("KOS001_READ_FAILURE", KOS001_FAILURE);

    for (int i = 0; i < 6; ++i) {
        numeric(relayNames[i][0], [this, i](double value) { return writeRelay(i, value); });
        numeric(relayNames[i][1], [this, i](double) { return readRelay(i); });
    }
    // Only a value that converts to 1 switches on; 0 and 2 alike switch off. The OLED and fan
    // functions below follow the same rule.
    numeric("WRITE_ENABLE_SENSOR", [this](double value) {
        getGpioInfoStore()->setSensorEnabled(toInt(value) == 1);
        return 0.0;
    });
    numeric("READ_ENABLE_SENSOR", [this](double) {
        bool enabled = true;
        getGpioInfoStore()->getSensorEnabled(enabled);
        return enabled ? 1.0 : 0.0;
    });
    for (int n = 1; n <= 10; ++n) {
        numeric(persistentNames[n - 1][0], [this, n](double value) { return writePersistent(n, value); });
        numeric(persistentNames[n - 1][1], [this, n](double) { return readPersistent(n); });
    }
    // Volatile variables are read and written directly in this object's array. The constructor
    // does not load them from the store as it does the persistent ones.
    for (int n = 1; n <= 10; ++n) {
        numeric(volatileNames[n - 1][0], [this, n](double value) {
            _volatile[n - 1] = value;
            return 0.0;
        });
        numeric(volatileNames[n - 1][1], [this, n](double) { return _volatile[n - 1]; });
    }
    numeric("WRITE_OLED", [this](double value) {
        getGpioInfoStore()->setOledEnabled(toInt(value) == 1);
        return 0.0;
    });
    numeric("WRITE_FAN01", [this](double value) {
        getGpioInfoStore()->setFanEnabled(toInt(value) == 1);
        return 0.0;
    });
    // Switching the buzzer on also signals the error notification on the LED; switching it off
    // sends no matching signal.
    numeric("WRITE_BUZZER01", [this](double value) {
        if (toInt(value) == 1) {
            getGpioInfoStore()->setBuzzerEnabled(true);
            signalShowErrorNotificationOnLed();
        } else {
            getGpioInfoStore()->setBuzzerEnabled(false);
        }
        return 0.0;
    });
    // The guard tests the converted number but the wait uses the original, so 2.5 reaches delay()
    // as 2.5 and lasts three seconds.
    numeric("WRITE_DELAY_SECOND", [this](double x) {
        if (toInt(x) > 0)
            delay(x);
        return 0.0;
    });
    // 1.5 minutes become 90 seconds. The calling script is held up for the whole time unless
    // delay() gives up early.
    numeric("WRITE_DELAY_MINUTES", [this](double x) {
        if (toInt(x) > 0)
            delay(x * 60);
        return 0.0;
    });
    // One unbroken sleep: unlike delay(), it does not look at the switches or the daemon state
    // before it ends, so a long wait given in milliseconds also holds up a stop.
    numeric("WRITE_DELAY_MILLI_SECOND", [](double x) {
        const int millis = toInt(x);
        if (millis > 0)
            DaemonMain::sleepMillis(millis);
        return 0.0;
    });
    numeric("WRITE_DELAY_HOURS", [this](double x) {
        if (toInt(x) > 0)
            delay(x * 3600);
        return 0.0;
    });
    for (int i = 0; i < 6; ++i)
        numeric(triggerNames[i], [this, i](double) { return readTriggerRelay(i); });
    // The position in this list is the number clockReading() gets, so GET_HOUR_OF_DAY asks for 2.
    // Reordering the names would change what scripts read, and a new name also needs a higher loop
    // bound.
    const char* clockNames[] = { "READ_IS_ONLINE", "READ_IS_OFFLINE", "GET_HOUR_OF_DAY", "GET_DAY_OF_WEEK",
        "GET_DAY_OF_MONTH", "GET_MONTH_OF_YEAR", "GET_DATE_OF_YEAR" };
    for (int which = 0; which < 7; ++which)
        numeric(clockNames[which], [this, which](double) { return clockReading(which); });
    numeric("READ_AGR_PLANING_START", [this](double) {
        long seconds = 0;
        getGpioInfoStore()->getAgrStarting(seconds);
        return static_cast<double>(seconds);
    });
    numeric("WRITE_AGR_PLANING_START", [this](double x) {
        getGpioInfoStore()->setAgrStarting(toInt(x));
        return 0.0;
    });
    numeric("READ_AGR_PLANING_END", [this](double) {
        long seconds = 0;
        getGpioInfoStore()->getAgrEnding(seconds);
        return static_cast<double>(seconds);
    });
    numeric("WRITE_AGR_PLANING_END", [this](double x) {
        getGpioInfoStore()->setAgrEnding(toInt(x));
        return 0.0;
    });
    numeric("GET_AGR_DAY_OF_PLANING", [this](double) { return double(getGpioInfoStore()->getAgrDay()); });
    // The null pointer marks a request without a text; SET_WEATHER_FORECAST_GPS below passes its
    // text instead, with 0 for the number.
    numeric("SET_WEATHER_FORECAST_DEFAULT", [this](double x) { return requestWeather(x, nullptr); });
    // This and the two counter functions below take a number, while GET_STOPWATCH and GET_COUNTER
    // are registered as text functions. The kind of the argument picks the table at the call, so a
    // number passed to those two finds no function.
    numeric("RESTART_STOPWATCH", [this](double n) { return restartStopwatch(n); });
    numeric("INCREASE_COUNTER", [this](double n) { return increaseCounter(n); });
    numeric("RESTART_COUNTER", [this](double n) { return restartCounter(n); });

    // Names and kinds are paired by position, so both arrays and the loop bound must be changed
    // together.
    const char* messageNames[] = { "SEND_SMS", "SEND_EMAIL", "SEND_TELEGRAM" };
    const int messageKinds[] = { SEND_SMS, SEND_EMAIL, SEND_TELEGRAM };
    for (int i = 0; i < 3; ++i) {
        const int kind = messageKinds[i];
        text(messageNames[i], [this, kind](const std::string& s) { return sendMessage(kind, s); });
    }
    text("SEND_LOCAL_NOTIFICATION", [this](const std::string& s) { return sendLocalNotification(s); });
    text("REPORT_EMAIL", [this](const std::string& s) { return sendMessage(REPORT_EMAIL, s); });
    text("REPORT_TELEGRAM", [this](const std::string& s) { return sendMessage(REPORT_TELEGRAM, s); });
    text("WRITE_VEGETABLE_NAME", [this](const std::string& s) { return writeVegetableName(s); });
    // The pointer refers to the caller's string and can be relied on only for the duration of the
    // call.
    text("SET_WEATHER_FORECAST_GPS", [this](const std::string& s) { return requestWeather(0, &s); });
    text("GET_DEVICE_INFO", [this](const std::string& s) { return getDeviceInfo(s); });
    text("READ_SCHEDULE_DAY", [this](const std::string& s) { return readSchedule(s, false); });
    text("READ_SCHEDULE_MONTH", [this](const std::string& s) { return readSchedule(s, true); });
    text("SET_NETWORK_WIFI", [this](const std::string& s) { return setNetworkWifi(s); });
    text("SET_NETWORK_WEB_HOOK", [this](const std::string& s) { return requestNetwork(true, s); });
    text("SET_NETWORK_TELEGRAM_CHANNEL", [this](const std::string& s) { return requestNetwork(false, s); });
    text("READ_WEATHER_FORECAST", [this](const std::string& s) { return readWeatherForecast(s); });
    text("GET_STOPWATCH", [this](const std::string& s) { return getStopwatch(s); });
    text("GET_COUNTER", [this](const std::string& s) { return getCounter(s); });
    // The text goes to the store unparsed and the script gets a fixed 0; an exception raised there
    // becomes scriptErrorValue in Environment::callBuiltin().
    text("SET_MCP23017_PORTA_OUPUT", [this](const std::string& s) {
        getSensorDataInfoStore()->setMcp23017PortA(s);
        return 0.0;
    });
    text("SET_MCP23017_PORTB_OUPUT", [this](const std::string& s) {
        getSensorDataInfoStore()->setMcp23017PortB(s);
        return 0.0;
    });
}
