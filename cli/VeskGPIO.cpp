/*
 * Runs the GPIO menu's commands: relay and LED tests, a sensor reading and timed relay schedules.
 * handle picks the command, and startTimer and cancelTimer then pull their fields through
 * TimerFields, which keeps a position and so must be asked in the order the command gives them. A
 * schedule is three parameters, for enable, action and time, and the number of its enable
 * parameter doubles as its alarm id. Parameter writes go through writeParam, which also signals
 * the change.
 */
#include "cli/VeskGPIO.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/TimeUtils.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

namespace {

// Differs from 6, 7, 12 and 13, the alarm ids that startTimer uses for the schedules.
const int kAppAlarmClock = 16;

std::string paramKey(int n)
{
    // Parameter 12 becomes "0x0C". The numbers used here, 2 to 13, need four characters and the
    // terminator, which fit in the eight bytes.
    char key[8];
    std::snprintf(key, sizeof(key), "0x%02X", n);
    return key;
}

// An empty text is the start of no word.
bool isPrefixOf(const std::string& text, const char* word)
{
    return !text.empty() && std::string(word).rfind(text, 0) == 0;
}

// The enable parameter of timer t in the given state, 0 when there is none.
int enableParam(int t, const std::string& state)
{
    // "on" is tried first, so the state "o", which starts both words, means on, while "of" means
    // off.
    bool on = isPrefixOf(state, "on");
    bool off = !on && isPrefixOf(state, "off");
    if (t == 0 && (on || off))
        return on ? 6 : 12;
    if (t == 1 && (on || off))
        return on ? 7 : 13;
    return 0;
}

// Digits with an optional sign, nothing else.
bool isWholeNumber(const std::string& text)
{
    // Counts the sign, if there is one. The comparison below then refuses both an empty text and a
    // lone "+" or "-".
    size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (digits == text.size())
        return false;
    for (size_t i = digits; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// "hh:mm:ss" from 00:00:00 to 23:59:59.
bool isTimeOfDay(const std::string& text)
{
    if (text.size() != 8)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool ok
            = (i == 2 || i == 5) ? text[i] == ':' : std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (!ok)
            return false;
    }
    // The loop above has made sure these positions hold digits, so the arithmetic cannot meet
    // other characters. "24:00:00" passes the loop but gives 24 here and is refused.
    auto two = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    return two(0) < 24 && two(3) < 60 && two(6) < 60;
}

// The "name=value" fields of a timer command, in their fixed order, from the
// words after the command's own.
class TimerFields {
public:
    TimerFields(const std::string& line, const std::string& command)
    {
        // The line must be at least as long as the command, or substr throws. handle ensures this
        // by matching the command at the start of the line first.
        std::istringstream in(line.substr(command.size()));
        for (std::string word; in >> word;)
            _words.push_back(word);
    }

    // Reads the next field. Unset when the command ends before it; false,
    // with what was wrong, when another word stands where it belongs.
    bool next(
        const std::string& name, const char* noun, std::optional<std::string>& value, std::string& wrong)
    {
        // Callers may reuse one variable for several fields, as readTimerAndState does; without
        // the reset a missing field would seem to hold the previous one's value.
        value.reset();
        if (_at == _words.size())
            return true;
        const std::string& word = _words[_at];
        // The "=" is part of the comparison, so "type=Once" is not taken for the field t. A word
        // that does not match is not consumed.
        if (word.compare(0, name.size() + 1, name + "=") != 0) {
            wrong = std::string("The ") + noun + " is missing: \"" + word + "\" stands where " + name
                + "= belongs.";
            return false;
        }
        // "type=" gives a value that is set but empty, unlike a missing field, which is unset.
        // Callers have to test for both.
        value = word.substr(name.size() + 1);
        ++_at;
        return true;
    }

    // False, with what was wrong, when a word follows the last field.
    bool end(std::string& wrong) const
    {
        if (_at == _words.size())
            return true;
        wrong = "\"" + _words[_at] + "\" is more than the command takes.";
        return false;
    }

private:
    std::vector<std::string> _words;
    size_t _at = 0;
};

// Tells the callers how to refuse: Wrong prints the reason and the advice, and OutOfRange prints
// the command's help line as well. Nothing has been written in either case.
enum class Read { Whole, Wrong, OutOfRange };

// Reads a timer command's timer and state, which it cannot do without.
Read readTimerAndState(TimerFields& fields, int& t, std::string& state, std::string& wrong, const char*& fix)
{
    std::optional<std::string> text;
    // Set ahead of each field, so that on a failed return it holds the advice for the field that
    // failed. It points at string literals, which stay valid after the return.
    fix = "t=0 or t=1";
    if (!fields.next("t", "timer", text, wrong))
        return Read::Wrong;
    if (!text) {
        wrong = "The timer is missing.";
        return Read::Wrong;
    }
    if (!isWholeNumber(*text)) {
        wrong = "t=" + *text + " is not a whole number.";
        return Read::Wrong;
    }
    // The text is known to be a whole number by now, so a negative result is reported as a number
    // that cannot be used, not as a malformed one.
    if (VeskSub::scan(*text, "%d", { &t }) < 0) {
        wrong = "t=" + *text + " is not a timer.";
        return Read::OutOfRange;
    }
    fix = "state=on or state=off";
    if (!fields.next("state", "state", text, wrong))
        return Read::Wrong;
    if (!text) {
        wrong = "The state is missing.";
        return Read::Wrong;
    }
    if (text->empty()) {
        wrong = "state= is empty.";
        return Read::Wrong;
    }
    state = *text;
    return Read::Whole;
}

} // namespace

VeskGPIO::VeskGPIO(DbusManagerClient* client)
    : VeskSub(client,
        { "back\n", "bdbus00\n", "b00 i=<times>\n", "b01 i=<times>\n", "led i=<times>\n", "sensor\n",
            "startTimer t=<0/1> state=<on/off> type=Once h=<hour:min:second>\n",
            "cancelTimer t=<0/1> state=<on/off>\n", "startAlarmClock\n" },
        { "back", "helper", "bdbus00", "b00", "b01", "led", "sensor",
            "startTimer t= state= type= h=", "cancelTimer t= state=", "startAlarmClock" })
    , _pGpioInfoStore(client->getGpioInfoStore())
{
}

void VeskGPIO::handle(const std::string& line)
{
    int count = 0;
    // This command and bdbus00 need the whole line to match. The others are matched by their
    // beginning, since arguments may follow.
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
    // Sent after the write, so that whoever reacts to the signal can read the new value.
    _pClient->signalElectricDeviceChanged();
}

void VeskGPIO::relayTest(int relay, int count)
{
    // The test blocks for 600 ms a cycle, so 5 cycles take about 3 seconds. The flush below shows
    // this line before the waiting starts.
    std::printf("Starting relay %d test %d times..\n", relay, count);
    std::fflush(stdout);
    std::string key, value;
    _pGpioInfoStore->getParamItem(relay, key, value);
    // Any value but "true" counts as off. Each cycle writes the opposite state and then this one,
    // so the relay setting ends as it began; a count of 0 or less writes nothing.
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
        // One round sends four signals half a second apart, about 2 seconds in all.
        for (int signalId : { 301, 103, 300, 102 }) {
            _pClient->setSignal(signalId);
            TimeUtils::sleepMilliseconds(500);
        }
    }
}

void VeskGPIO::startTimer(const std::string& line)
{
    // The template is passed as an argument, not as the format, so its %d and %s are printed as
    // they stand.
    std::printf("cmd1 %s \n", "startTimer t=%d state=%s type=%s h=%s");
    // Every field is read and checked before anything is written: a refused
    // command changes nothing. The type and the time may be left out at the
    // end of the command: the type is then Once, the time the one the
    // schedule holds.
    auto refuse = [](const std::string& wrong, const char* fix) {
        std::printf("%s Nothing was set; set it again with %s.\n", wrong.c_str(), fix);
    };
    TimerFields fields(line, "startTimer");
    int t = 0;
    std::string state, wrong;
    const char* fix = nullptr;
    switch (readTimerAndState(fields, t, state, wrong, fix)) {
    case Read::OutOfRange:
        refuse(wrong, fix);
        printHelpLine("startTimer");
        return;
    case Read::Wrong:
        refuse(wrong, fix);
        return;
    case Read::Whole:
        break;
    }
    std::optional<std::string> type, time;
    // The type can be left out only together with the time. In "startTimer t=0 state=on
    // h=07:00:00" the h= word stands where type= belongs, and the command is refused.
    if (!fields.next("type", "type", type, wrong))
        return refuse(wrong, "type=Once");
    // isPrefixOf would also reject an empty type, but the user would then be told about repeating
    // timers instead of the empty field.
    if (type && type->empty())
        return refuse("type= is empty.", "type=Once");
    const char* timeFix = "h=<hour:min:second>, from 00:00:00 to 23:59:59";
    if (!fields.next("h", "time", time, wrong))
        return refuse(wrong, timeFix);
    if (time && !isTimeOfDay(*time))
        return refuse("h=" + *time + " is not a time of day.", timeFix);
    if (!fields.end(wrong))
        return refuse(wrong, "nothing after its time");

    // veskGpio runs a schedule once and then switches it off.
    if (type && !isPrefixOf(*type, "Once")) {
        std::puts("Repeat is not kept: a timer runs once, then switches itself off. "
                  "Nothing was set; set it again with type=Once.");
        return;
    }
    int enable = enableParam(t, state);
    // Reached with a timer other than 0 and 1, such as t=2, or with a state that begins neither
    // "on" nor "off", such as "up".
    if (enable == 0) {
        std::printf("%s Nothing was set; set it again with t=0 or t=1 and state=on or state=off.\n",
            t == 0       ? "Timer0 does not exist."
                : t == 1 ? "Timer1 does not exist."
                         : "Timer does not exist.");
        return;
    }
    // The action and time parameters lie 2 and 4 below the enable parameter.
    std::string timeOfDay = time.value_or("");
    if (!time) {
        std::string key;
        _pGpioInfoStore->getParamItem(enable - 4, key, timeOfDay);
        // The stored text is checked like a typed one, because it goes to the alarm clock below,
        // and it is checked before the first write.
        if (!isTimeOfDay(timeOfDay))
            return refuse(
                "The time is left out, and the schedule holds no time of day.", "h=<hour:min:second>");
    }
    std::printf(" t=%d state=%s  type=Once h=%s \n", t, state.c_str(), timeOfDay.c_str());

    // Clears all four enable parameters first, so that only the schedule chosen now is left
    // enabled.
    for (int n : { 6, 7, 12, 13 })
        writeParam(n, paramKey(n), "false");
    // The action is what veskGpio does to the relay when the timer runs: the
    // "on" timers (6, 7) switch it on, the "off" timers off.
    writeParam(enable, paramKey(enable), "true");
    writeParam(enable - 2, paramKey(enable - 2), enable == 6 || enable == 7 ? "on" : "off");
    // A time that was left out came from this same parameter, so it needs no writing back.
    if (time)
        writeParam(enable - 4, paramKey(enable - 4), *time);
    // The enable number serves as the alarm id; cancelTimer works out the same number from t and
    // state to stop it.
    _pClient->getTimerInfoStore()->startAlarmClock(enable, timeOfDay);
}

void VeskGPIO::cancelTimer(const std::string& line)
{
    auto refuse = [](const std::string& wrong, const char* fix) {
        std::printf("%s Nothing was cancelled; cancel with %s.\n", wrong.c_str(), fix);
    };
    TimerFields fields(line, "cancelTimer");
    int t = 0;
    std::string state, wrong;
    const char* fix = nullptr;
    switch (readTimerAndState(fields, t, state, wrong, fix)) {
    case Read::OutOfRange:
        refuse(wrong, fix);
        printHelpLine("cancelTimer");
        return;
    case Read::Wrong:
        refuse(wrong, fix);
        return;
    case Read::Whole:
        break;
    }
    if (!fields.end(wrong))
        return refuse(wrong, "nothing after its state");
    // The on and off schedules of one timer are separate alarms: t=0 state=on stops alarm 6 and
    // leaves alarm 12 alone.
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
