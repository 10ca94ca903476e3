// The device's display: switching it on and off, re-detection, the page
// cycles and priority messages.
#include "gpio/SmartSocketAtTiny24.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/TimeUtils.h"
#include "common/VeskEnvironment.h"
#include "gpio/VeskBlinkingLedSmartSocketAtTiny24.h"
#include "gpio/VeskOLedSmartSocketAtTiny24.h"
#include "records/GuiConst.h"
#include "records/SensorTextIdConst.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kTimerOledPage = 1;
constexpr int kTimerOledDetect = 2;
constexpr int kTimerOledOff = 4;
constexpr int kDisplayLineOn = 8;
constexpr int kDisplayLineOff = 9;
constexpr int kProbeTries = 100;
constexpr int kBrightnessPosition = 8;

enum Page {
    NetworkStatus,
    LocalIp,
    Date,
    WifiName,
    HotspotName,
    HotspotPassword,
    Url,
    Temperature,
    Humidity,
    Iaq,
    PH,
    Brightness
};

// Slot kBrightnessPosition must stay the last one, since showPageStep() starts the cycle over
// there. Slots 4 to 8 are the same in both cycles; a page added to one moves the end for both.
const Page kWifiCycle[9]
    = { NetworkStatus, LocalIp, Date, WifiName, Temperature, Humidity, Iaq, PH, Brightness };
const Page kHotspotCycle[9]
    = { NetworkStatus, HotspotName, HotspotPassword, Url, Temperature, Humidity, Iaq, PH, Brightness };

} // namespace

int SmartSocketAtTiny24::onPropertyEnabledOledChanged(int /*signalId*/)
{
    if (!_pClient)
        return 1;
    _pGpioInfoStore->getRequestedOledEnabled(_oledEnabled);
    if (_oledEnabled) {
        VESK_LOG_INFO("onPropertyEnabledOledChanged  on\n");
        // The panel has to exist before the splash, because drawTextLocked() drops text while
        // _pOled is null. That is also what happens here when the probe fails.
        enableOled();
        showSplashOnOled();
    } else {
        VESK_LOG_INFO("onPropertyEnabledOledChanged  off\n");
        // The stored flag follows, so that a later request to switch on is
        // seen as a change.
        _pGpioInfoStore->setOledEnabled(false);
        disableOled(false);
    }
    VESK_LOG_INFO("onPropertyEnabledOledChanged  oledEnabled=[%d]\n", _oledEnabled ? 1 : 0);
    return 1;
}

int SmartSocketAtTiny24::onPropertyConfigOLEDChanged(int /*signalId*/)
{
    VESK_LOG_INFO("onPropertyConfigOLEDChanged\n");
    if (!_pGpioInfoStore)
        return 1;
    std::string config;
    _pGpioInfoStore->getDisplayOled(config);
    _pGpioInfoStore->parseOledConfigs(config, _displayFlags);
    return 1;
}

// Revives a panel that is still there, or creates and probes a new one, all under the lock. The
// blank text therefore goes through drawTextLocked() and not through showTextOnOLED(), which takes
// the lock itself.
void SmartSocketAtTiny24::enableOled()
{
    VESK_LOG_INFO("enableOled start\n");
    lock();
    if (_pBlinkingLed) {
        // The stored flag is false while the line is switched and turns true only after set(), so
        // a switch-on shows as a step from false to true.
        if (_pGpioInfoStore)
            _pGpioInfoStore->setOledEnabled(false);
        VeskEnvironment::sleepMillis(1);
        _pBlinkingLed->set(kDisplayLineOn);
        if (_pGpioInfoStore)
            _pGpioInfoStore->setOledEnabled(true);
        VeskEnvironment::sleepMillis(1);
    }
    // A panel is still here when a switch-on follows disableOled(false) within the farewell time.
    // The pending off timeout has to be cancelled, or it would outlive the new request.
    if (_pOled) {
        startInterval(kTimerOledPage, 5000);
        startTimeout(kTimerOledDetect, 120000);
        cancelTimeout(kTimerOledOff);
    } else {
        _pOled = new VeskOLedSmartSocketAtTiny24();
        bool present = false;
        for (int i = 0; i < kProbeTries && !present; ++i) {
            VeskEnvironment::sleepMillis(1);
            present = _pOled->isOledPresent();
        }
        if (!present) {
            VESK_LOG_ERROR("enableOled::Oled is not available!\n");
            // Back to null, so that detectOled() finds no panel and tries again. The wait is 60000
            // instead of the 120000 used once a panel has answered.
            delete _pOled;
            _pOled = nullptr;
            startTimeout(kTimerOledDetect, 60000);
        } else {
            _pOled->init();
            drawTextLocked(L"");
            startInterval(kTimerOledPage, 5000);
            startTimeout(kTimerOledDetect, 120000);
        }
    }
    unlock();
    VESK_LOG_INFO("enableOled end\n");
}

// With `final` false the farewell is drawn and the panel stays until the off timeout; with true it
// is removed at once. The page interval stops first, or the next page would overwrite the
// farewell.
void SmartSocketAtTiny24::disableOled(bool final)
{
    lock();
    cancelInterval(kTimerOledPage);
    if (!final) {
        if (_pOled) {
            std::wstring farewell;
            if (_pClient)
                _pClient->getTextId("TextId_Common_0002", farewell);
            if (farewell.empty())
                farewell = L"Goodbye";
            drawTextLocked(farewell);
            startTimeout(kTimerOledOff, 3000);
        }
    } else {
        cancelTimeout(kTimerOledOff);
        removeOledLocked();
    }
    unlock();
}

// The caller must hold the lock. The off command needs the object, so it goes out before the
// deletion; the line is switched last, even when there was no panel.
void SmartSocketAtTiny24::removeOledLocked()
{
    if (_pOled) {
        _pOled->displayOff();
        delete _pOled;
        _pOled = nullptr;
    }
    if (_pBlinkingLed)
        _pBlinkingLed->set(kDisplayLineOff);
}

// Once past the client check, each branch arms the detect timeout again, which keeps the checks
// going. A panel that fails is removed, and a later run rebuilds it if _oledEnabled is still set.
void SmartSocketAtTiny24::detectOled()
{
    if (!_pClient)
        return;
    VESK_LOG_INFO("start timer for TIMER_ID_OLED_DETECT\n");
    if (_pOled) {
        lock();
        const bool present = _pOled->isOledPresent();
        const int error = _pOled->getErrorCode();
        // Released before the branches, because disableOled() takes the lock itself.
        unlock();
        if (present && error == 0) {
            startTimeout(kTimerOledDetect, 120000);
        } else if (present) {
            VESK_LOG_ERROR("detectOled::Oled is not available ReturnCode= -1\n");
            disableOled(true);
            startTimeout(kTimerOledDetect, 120000);
        } else {
            VESK_LOG_ERROR("detectOled::Oled is not available!\n");
            disableOled(true);
            startTimeout(kTimerOledDetect, 60000);
        }
    } else if (_oledEnabled) {
        enableOled();
        VESK_LOG_ERROR("detectOled::restart Oled \n");
        startTimeout(kTimerOledDetect, 60000);
    } else {
        startTimeout(kTimerOledDetect, 60000);
    }
}

void SmartSocketAtTiny24::showSplashOnOled()
{
    showTextOnOLED(L"Mirad Company");
}

void SmartSocketAtTiny24::showTextOnOLED(const std::wstring& text)
{
    lock();
    drawTextLocked(text);
    unlock();
}

// The caller must hold the lock, as enableOled(), disableOled() and showTextOnOLED() do. Without a
// panel the text is dropped, so they need no check of their own.
void SmartSocketAtTiny24::drawTextLocked(const std::wstring& text)
{
    if (!_pOled)
        return;
    VESK_LOG_INFO("showTextOnOLED[%s]\n", LogText::escape(GeneralUtils::wstringToUtf8(text)).c_str());
    _pOled->drawText(text);
}

int SmartSocketAtTiny24::onPropertyUpdatePriorityMessageSignal(int /*id*/, int /*code*/, std::string textId)
{
    VESK_LOG_INFO("onPropertyUpdatePriorityMessageSignal textId=[%s].\n", LogText::escape(textId).c_str());
    if (textId.empty() || !_pClient)
        return 1;
    std::wstring text;
    _pClient->getTextId(textId, text);
    if (text.empty())
        return 1;
    // A message asks for 10000 where enableOled() asks for 5000, so it stays up longer than a
    // page. An empty text has returned before this and leaves the page rhythm alone.
    startInterval(kTimerOledPage, 10000);
    showTextOnOLED(text);
    return 1;
}

// ---- page cycles -----------------------------------------------------------

void SmartSocketAtTiny24::showNextOledPage()
{
    // The first one in takes the semaphore and the last one out gives it back, with _displayMutex
    // guarding the count. The sensor side holds the same semaphore around getSensors(), so page
    // steps and sensor readings do not overlap.
    pthread_mutex_lock(&_displayMutex);
    if (++_displayReaders == 1)
        sem_wait(&_displaySemaphore);
    pthread_mutex_unlock(&_displayMutex);

    showPageStep(_networkState == 1);

    pthread_mutex_lock(&_displayMutex);
    if (--_displayReaders == 0)
        sem_post(&_displaySemaphore);
    pthread_mutex_unlock(&_displayMutex);
}

// Shows the next page that does not return -1 and remembers where to go on; each cycle keeps its
// own index. With index 3 and pages 3 and 4 skipped, page 5 is drawn and index becomes 6.
int SmartSocketAtTiny24::showPageStep(bool wifiCycle)
{
    int& index = wifiCycle ? _wifiPageIndex : _hotspotPageIndex;
    if (wifiCycle)
        VESK_LOG_INFO("OLED state=[%d]\n", index);
    else
        VESK_LOG_INFO("OLED[%d]\n", index);
    for (int position = index; position <= kBrightnessPosition; ++position) {
        const int shown = showPage(wifiCycle, position);
        // The last slot ends the step whatever it returned, so a step does not wrap around. If
        // this page is skipped too, the old picture stays until the next step starts at 0.
        if (position == kBrightnessPosition) {
            index = 0;
            return shown;
        }
        if (shown == 0) {
            index = position + 1;
            return 0;
        }
    }
    index = 0;
    return -1;
}

// `position` must be 0 to 8. The result is 0 for a page that used its turn and -1 for one to skip.
// The first number given to showSensorPage() is an index into _displayFlags.
int SmartSocketAtTiny24::showPage(bool wifiCycle, int position)
{
    switch ((wifiCycle ? kWifiCycle : kHotspotCycle)[position]) {
    case NetworkStatus:
        return showNetworkStatus();
    case LocalIp:
        return showLocalIpOnOled();
    case Date:
        return showDateOnOled();
    case WifiName:
        return showWifiOnOled();
    case HotspotName:
        return showHotspotNameOnOled();
    case HotspotPassword:
        return showHotspotPassOnOled();
    case Url:
        return showUrlOnOled();
    case Temperature:
        return showSensorPage(6, "showTemperatureOnOled", SensorTextIdConst::temperature, Temperature);
    case Humidity:
        return showSensorPage(7, "showHumidityOnOled", SensorTextIdConst::humidity, Humidity);
    case Iaq:
        return showSensorPage(9, "showIaqOnOled", SensorTextIdConst::iaq, Iaq);
    case PH:
        return showSensorPage(10, "showPHOnOled", SensorTextIdConst::ph, PH);
    case Brightness:
        return showSensorPage(11, "showBrightnessOnOled", SensorTextIdConst::brightness, Brightness);
    }
    return -1;
}

bool SmartSocketAtTiny24::pageEnabled(int flag, const char* function)
{
    if (_displayFlags[flag])
        return true;
    VESK_LOG_INFO("%s Not enabled in OLED configs.\n", function);
    return false;
}

int SmartSocketAtTiny24::showNetworkStatus()
{
    if (!pageEnabled(5, "showNetworkStatus"))
        return -1;
    // One read serves all the comparisons. A state other than 0, 1, 2 or 4 draws nothing yet
    // returns 0, so the page still takes its turn.
    const int state = _networkState;
    const char* textId = nullptr;
    if (state == 0 || state == 2 || state == 4)
        textId = "TextId_Net_0006";
    else if (state == 1)
        textId = "TextId_Net_0007";
    if (textId) {
        std::wstring text;
        if (_pClient)
            _pClient->getTextId(textId, text);
        showTextOnOLED(text);
    }
    return 0;
}

int SmartSocketAtTiny24::showLocalIpOnOled()
{
    if (!pageEnabled(1, "showLocalIpOnOled"))
        return -1;
    std::string address;
    if (_pClient)
        _pClient->getNetWorkInfoStore()->getPrivateIp4(address);
    if (_pOled)
        _pOled->showLocalIp(address);
    return 0;
}

int SmartSocketAtTiny24::showDateOnOled()
{
    // This returns 0 and not -1: without a synchronised clock the date page uses up its turn and
    // the previous picture stays.
    if (!_pClient || !_pClient->getTimerInfoStore()->isNtpSynchronized()) {
        VESK_LOG_INFO("showDateOnOled:: No NTP\n");
        return 0;
    }
    if (!pageEnabled(4, "showDateOnOled"))
        return -1;
    showTextOnOLED(GeneralUtils::utf8ToWstring(TimeUtils::currentDateTime().c_str()));
    return 0;
}

int SmartSocketAtTiny24::showWifiOnOled()
{
    if (!pageEnabled(3, "showWifiOnOled"))
        return -1;
    std::string ssid;
    std::string passphrase;
    if (_pClient)
        _pClient->getWifi(ssid, passphrase);
    if (ssid.empty())
        ssid = GuiConst::textNotAvailable;
    if (_pOled)
        _pOled->showWifiName(ssid);
    return 0;
}

int SmartSocketAtTiny24::showHotspotNameOnOled()
{
    if (!pageEnabled(2, "showHotspotNameOnOled"))
        return -1;
    std::string ssid;
    if (_pClient)
        _pClient->getNetWorkInfoStore()->getTetherSsid(ssid);
    if (_pOled)
        _pOled->showHotspotName(ssid);
    return 0;
}

int SmartSocketAtTiny24::showHotspotPassOnOled()
{
    if (!pageEnabled(2, "showHotspotPassOnOled"))
        return -1;
    std::string password;
    if (_pClient)
        _pClient->getNetWorkInfoStore()->getTetherPassword(password);
    if (_pOled)
        _pOled->showHotspotPassword(password);
    return 0;
}

// The URL page has no setting of its own; it follows the local-IP setting,
// which tells where else the hub is reached.
int SmartSocketAtTiny24::showUrlOnOled()
{
    if (!_displayFlags[1]) {
        VESK_LOG_INFO("showUrlOnOled Not enabled in OLED configs.\n");
        return -1;
    }
    std::string domain;
    if (_pClient)
        _pClient->getNetWorkInfoStore()->getLocalDomain(domain);
    showTextOnOLED(GeneralUtils::utf8ToWstring(("http: " + domain).c_str()));
    return 0;
}

// A failed check returns -1, so showPageStep() moves straight on to the next page. A missing panel
// returns 0 instead, which ends the step without trying the remaining pages.
int SmartSocketAtTiny24::showSensorPage(int flag, const char* function, const std::string& textId, int page)
{
    if (!_sensorEnabled) {
        VESK_LOG_INFO("%s Sensor disabled.\n", function);
        return -1;
    }
    if (!pageEnabled(flag, function))
        return -1;
    const std::string value = getSensorValueText(textId);
    if (value == GuiConst::textNotAvailable) {
        if (page == Temperature)
            VESK_LOG_INFO("showTemperatureOnOled Temp =N.A\n");
        return -1;
    }
    if (!_pOled)
        return 0;
    switch (page) {
    case Temperature:
        _pOled->showTemperature(value);
        break;
    case Humidity:
        _pOled->showHumidity(value);
        break;
    case Iaq:
        _pOled->showIaq(value);
        break;
    case PH:
        _pOled->showPH(value);
        break;
    default:
        _pOled->showBrightness(value);
        break;
    }
    return 0;
}

// The break leaves only the inner loop, so when two sensors report the same quantity the later one
// in the list wins. No match, or no store, gives the not-available text that showSensorPage()
// tests for.
std::string SmartSocketAtTiny24::getSensorValueText(const std::string& textId)
{
    std::string result = GuiConst::textNotAvailable;
    if (!_pGpioInfoStore)
        return result;
    JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
    _pGpioInfoStore->getSensorData(info);
    for (const JsonHttpdDeviceInfo::Sensor& sensor : info.sensors) {
        // Desc and Values are paired by index; with unequal lengths the pairs could not be
        // trusted, so that sensor is passed over.
        if (sensor.Desc.size() != sensor.Values.size()) {
            VESK_LOG_ERROR(" Sensor read size mismatch  name=%s \n", sensor.Type.c_str());
            continue;
        }
        for (size_t i = 0; i < sensor.Desc.size(); ++i) {
            if (sensor.Desc[i] == textId) {
                GeneralUtils::doubleToString(2, static_cast<float>(sensor.Values[i]), result);
                break;
            }
        }
    }
    return result;
}
