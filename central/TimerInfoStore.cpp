/*
 * Turns timer and alarm requests into calls on the client and remembers whether the clock has been
 * reported as synchronised. The timeout and interval methods share one client call, setTimeout,
 * told apart by a mode number and tagged with the client's own app id. Alarms go through
 * setAlarmClock as seconds since midnight. A delay below 1 or an unusable time returns 0 without
 * reaching the client.
 */
#include "central/TimerInfoStore.h"

#include <cctype>

#include "central/DbusManagerClient.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/RegexUtils.h"

namespace {
const int kOneShot = 1;
const int kCancelOneShot = 2;
const int kRepeating = 3;
const int kCancelRepeating = 4;
const int kAlarmOn = 1;
const int kAlarmOff = 2;

// True when the text ends in two digits, ":", two digits, ":", two digits.
bool endsWithTimeOfDay(const std::string& text)
{
    // Needed before the substr below, whose start position would wrap around for a shorter text.
    if (text.size() < 8)
        return false;
    const std::string tail = text.substr(text.size() - 8);
    for (size_t i = 0; i < tail.size(); ++i) {
        bool ok = (i == 2 || i == 5) ? tail[i] == ':' : isdigit(static_cast<unsigned char>(tail[i])) != 0;
        if (!ok)
            return false;
    }
    return true;
}
} // namespace

TimerInfoStore::TimerInfoStore(DbusManagerClient* client)
    : _pClient(client)
{
}

TimerInfoStore::~TimerInfoStore() = default;

int TimerInfoStore::startTimeout(int timerId, int milliseconds)
{
    if (milliseconds < 1)
        return 0;
    return _pClient->setTimeout(_pClient->getAppId(), timerId, kOneShot, milliseconds);
}

int TimerInfoStore::cancelTimeout(int timerId)
{
    return _pClient->setTimeout(_pClient->getAppId(), timerId, kCancelOneShot, 0);
}

int TimerInfoStore::startInterval(int timerId, int milliseconds)
{
    if (milliseconds < 1)
        return 0;
    return _pClient->setTimeout(_pClient->getAppId(), timerId, kRepeating, milliseconds);
}

int TimerInfoStore::cancelInterval(int timerId)
{
    return _pClient->setTimeout(_pClient->getAppId(), timerId, kCancelRepeating, 0);
}

int TimerInfoStore::startAlarmClock(int alarmId, const std::string& time)
{
    // Checked by hand: a parser would read fields out of range, or no time at all, as 0.
    int seconds = -1;
    // Only the tail counts, so text before it is ignored. "07:30:15" gives 7 * 3600 + 30 * 60 + 15
    // = 27015; a text that fails the check keeps -1 and is refused below.
    if (endsWithTimeOfDay(time)) {
        const char* t = time.c_str() + time.size() - 8;
        seconds = ((t[0] - '0') * 10 + (t[1] - '0')) * 3600 + ((t[3] - '0') * 10 + (t[4] - '0')) * 60
            + (t[6] - '0') * 10 + (t[7] - '0');
    }
    if (seconds < 0 || seconds > 86400) {
        VESK_LOG_WARN("Can't start startAlarmClock  hours=[%s] and seconds=[%d]\n",
            LogText::escape(time).c_str(), seconds);
        return 0;
    }
    return _pClient->setAlarmClock(alarmId, kAlarmOn, seconds);
}

int TimerInfoStore::stopAlarmClock(int alarmId)
{
    return _pClient->setAlarmClock(alarmId, kAlarmOff, 0);
}

bool TimerInfoStore::isNtpSynchronized()
{
    // The client is asked again on each call until text 8 reads "true" in any letter case; after
    // that the stored flag answers.
    if (_isNtpSynchronized)
        return true;
    std::string text;
    int length = 0;
    _pClient->getText(8, text, length);
    if (RegexUtils::equalsIgnoreCase(text, "true"))
        _isNtpSynchronized = true;
    return _isNtpSynchronized;
}
