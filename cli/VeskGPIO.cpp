#include "cli/VeskGPIO.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/TimeUtils.h"

#include <cstdio>

namespace {

const int kAppAlarmClock = 16;

std::string paramKey(int n)
{
    char key[8];
    std::snprintf(key, sizeof(key), "0x%02X", n);
    return key;
}

bool isPrefixOf(const std::string& text, const char* word)
{
    return std::string(word).rfind(text, 0) == 0;
}

// The enable parameter of timer t in the given state, 0 when there is none.
int enableParam(int t, const std::string& state)
{
    bool on = isPrefixOf(state, "on");
    bool off = !on && isPrefixOf(state, "off");
    if (t == 0 && (on || off))
        return on ? 6 : 12;
    if (t == 1 && (on || off))
        return on ? 7 : 13;
    return 0;
}

} // namespace

VeskGPIO::VeskGPIO(DbusManagerClient* client)
    : VeskSub(client,
        { "back\n", "bdbus00\n", "b00 i=<times>\n", "b01 i=<times>\n", "led i=<times>\n", "sensor\n",
            "startTimer t=<0/1> state=<on/off> type=<Once/Repeat> h=<hour:min:second>\n",
            "cancelTimer t=<0/1> state=<on/off>\n", "startAlarmClock\n" },
        { "back", "helper", "bdbus00", "b00", "b01", "led", "sensor",
            "startTimer t= state= type= h=", "cancelTimer t= state=", "startAlarmClock" })
    , _pGpioInfoStore(client->getGpioInfoStore())
{
}

void VeskGPIO::handle(const std::string& line)
{
    int count = 0;
    if (line == "startAlarmClock") {
        startAlarmClock();
    } else if (line == "bdbus00") {
        _pClient->setMapMessage(1, 1, { { "0x00", "true" } });
    } else if (line.rfind("b00", 0) == 0) {
        if (scan(line, "b00 i=%d", { &count }) < 0)
            printHelpLine("b00");
        else
            relayTest(0, count);
    } else if (line.rfind("b01", 0) == 0) {
        if (scan(line, "b01 i=%d", { &count }) < 0)
            printHelpLine("b01");
        else
            relayTest(1, count);
    } else if (line.rfind("led", 0) == 0) {
        if (scan(line, "led i=%d", { &count }) < 0)
            printHelpLine("led");
        else
            ledTest(count);
    } else if (line.rfind("sensor", 0) == 0) {
        std::string key, temperature, humidity;
        _pGpioInfoStore->getParamItem(14, key, temperature);
        _pGpioInfoStore->getParamItem(15, key, humidity);
        std::printf("Temp: [%s]\nHumid: [%s]\n", temperature.c_str(), humidity.c_str());
    } else if (line.rfind("startTimer", 0) == 0) {
        startTimer(line);
    } else if (line.rfind("cancelTimer", 0) == 0) {
        cancelTimer(line);
    } else {
        printHelp();
    }
}

void VeskGPIO::writeParam(int n, const std::string& key, const std::string& value)
{
    _pGpioInfoStore->setParamItem(n, key, value);
    _pClient->signalElectricDeviceChanged();
}

void VeskGPIO::relayTest(int relay, int count)
{
    std::printf("Starting relay %d test %d times..\n", relay, count);
    std::fflush(stdout);
    std::string key, value;
    _pGpioInfoStore->getParamItem(relay, key, value);
    const bool wasOn = value == "true";
    for (int i = 0; i < count; ++i) {
        writeParam(relay, key, wasOn ? "false" : "true");
        TimeUtils::sleepMilliseconds(300);
        writeParam(relay, key, wasOn ? "true" : "false");
        TimeUtils::sleepMilliseconds(300);
    }
}

void VeskGPIO::ledTest(int count)
{
    std::printf("Starting LED test %d times..\n", count);
    std::fflush(stdout);
    for (int i = 0; i < count; ++i) {
        for (int signalId : { 301, 103, 300, 102 }) {
            _pClient->setSignal(signalId);
            TimeUtils::sleepMilliseconds(500);
        }
    }
}

void VeskGPIO::startTimer(const std::string& line)
{
    const char* format = "startTimer t=%d state=%s type=%s h=%s";
    std::printf("cmd1 %s \n", format);
    int t = 0;
    std::string state, type, time;
    if (scan(line, format, { &t, &state, &type, &time }) < 0) {
        printHelpLine("startTimer");
        return;
    }
    std::printf(" t=%d state=%s  type=%s h=%s \n", t, state.c_str(), type.c_str(), time.c_str());
    // The type, the timer and the state are checked before anything is
    // written: a refused command changes nothing. veskGpio runs a schedule
    // once and then switches it off.
    if (!isPrefixOf(type, "Once")) {
        std::puts("Repeat is not kept: a timer runs once, then switches itself off. "
                  "Nothing was set; set it again with type=Once.");
        return;
    }
    int enable = enableParam(t, state);
    if (enable == 0) {
        std::printf("%s Nothing was set; set it again with t=0 or t=1 and state=on or state=off.\n",
            t == 0       ? "Timer0 does not exist."
                : t == 1 ? "Timer1 does not exist."
                         : "Timer does not exist.");
        return;
    }

    for (int n : { 6, 7, 12, 13 })
        writeParam(n, paramKey(n), "false");
    // The action and time parameters lie 2 and 4 below the enable parameter.
    // The action is what veskGpio does to the relay when the timer runs: the
    // "on" timers (6, 7) switch it on, the "off" timers off.
    writeParam(enable, paramKey(enable), "true");
    writeParam(enable - 2, paramKey(enable - 2), enable == 6 || enable == 7 ? "on" : "off");
    writeParam(enable - 4, paramKey(enable - 4), time);
    std::string timeOfDay = time.size() > 8 ? time.substr(time.size() - 8) : time;
    _pClient->getTimerInfoStore()->startAlarmClock(enable, timeOfDay);
}

void VeskGPIO::cancelTimer(const std::string& line)
{
    int t = 0;
    std::string state;
    if (scan(line, "cancelTimer t=%d state=%s", { &t, &state }) < 0) {
        printHelpLine("cancelTimer");
        return;
    }
    int enable = enableParam(t, state);
    if (enable == 0) {
        std::printf("%sNothing was cancelled.\n",
            t == 0       ? "Can not cancel timer2! "
                : t == 1 ? "Can not cancel timer1! "
                         : "Can not cancel timer! ");
        return;
    }
    _pClient->getTimerInfoStore()->stopAlarmClock(enable);
}

void VeskGPIO::startAlarmClock()
{
    // Wrapped into the day: in the last 30 seconds of a day the alarm rings
    // early the next day.
    int seconds = (TimeUtils::secondsSinceMidnight() + 30) % 86400;
    _pClient->getTimerInfoStore()->startAlarmClock(kAppAlarmClock, TimeUtils::secondsToTimeOfDay(seconds));
}
