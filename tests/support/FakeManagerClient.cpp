/*
 * Stands in for the bus behind DbusManagerClient, keeping everything in memory. Each call takes
 * the lock and passes through begin(), which logs its name and may make it fail on request; only
 * then does it touch the stored data. Items, texts and Wi-Fi settings can be read back through
 * later calls, while signals, timers, alarms and messages are just appended to lists for a test to
 * inspect.
 */
#include "support/FakeManagerClient.h"

using CallStatus = DbusManagerClient::CallStatus;

// Applies to the next count calls of whatever kind and replaces an earlier request. A count of 0
// ends the failures.
void FakeManagerClient::failNextCalls(int count, const std::string& message, int code)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _failures = count;
    _failureMessage = message;
    _failureCode = code;
}

std::string FakeManagerClient::itemKey(int id) const
{
    // The mutex has to be recursive: callGetItem() already holds it when it comes here, and a
    // plain one would lock up.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto found = items.find(id);
    // An unknown id gives an empty string, just like an item stored with an empty key.
    return found == items.end() ? std::string() : found->second.first;
}

std::string FakeManagerClient::itemValue(int id) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto found = items.find(id);
    return found == items.end() ? std::string() : found->second.second;
}

std::string FakeManagerClient::text(int id) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto found = texts.find(id);
    return found == texts.end() ? std::string() : found->second;
}

// Takes no lock itself; the caller must hold it. After failNextCalls(2, ...) two calls return
// false with the error filled in, and the third returns true and leaves error untouched.
bool FakeManagerClient::begin(const char* operation, CallError& error)
{
    // Logged before the failure is decided, so calls also lists the operations that failed.
    calls.push_back(operation);
    if (_failures <= 0)
        return true;
    --_failures;
    error.message = _failureMessage;
    error.code = _failureCode;
    return false;
}

CallStatus FakeManagerClient::callGetItem(int id, std::string& key, std::string& value, CallError& error)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!begin("get_item", error))
        return CallStatus::Failed;
    // Reached only on success, so a failed call leaves key and value as the caller had them.
    key = itemKey(id);
    value = itemValue(id);
    return CallStatus::Done;
}

CallStatus FakeManagerClient::callSetItem(
    int id, const std::string& key, const std::string& value, CallError& error)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!begin("set_item", error))
        return CallStatus::Failed;
    // Replaces key and value together; an id holds one pair at a time.
    items[id] = { key, value };
    return CallStatus::Done;
}

CallStatus FakeManagerClient::callGetText(int id, std::string& value, int& length, CallError& error)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!begin("get_text", error))
        return CallStatus::Failed;
    value = text(id);
    // The length counts bytes, so a character that takes two in UTF-8 adds 2.
    length = static_cast<int>(value.size());
    return CallStatus::Done;
}

// The length argument is ignored: callGetText() works it out from the stored text.
CallStatus FakeManagerClient::callSetText(int id, const std::string& value, int, CallError& error)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!begin("set_text", error))
        return CallStatus::Failed;
    texts[id] = value;
    return CallStatus::Done;
}

CallStatus FakeManagerClient::callGetTextId(const std::string& textId, std::string& value, CallError& error)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!begin("get_text_id", error))
        return CallStatus::Failed;
    // Looked up in catalogue, apart from the numbered texts, so callSetText() has no effect here.
    // An unknown id is still Done, with an empty value.
    auto found = catalogue.find(textId);
    value = found == catalogue.end() ? std::string() : found->second;
    return CallStatus::Done;
}

CallStatus FakeManagerClient::callSetSignal(int signalId, CallError& error)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!begin("set_signal", error))
        return CallStatus::Failed;
    // Appended without a check, so repeated signals and their order stay visible.
    signals.push_back(signalId);
    return CallStatus::Done;
}

CallStatus FakeManagerClient::callSetTimeout(
    int app, int timerId, int mode, int milliseconds, CallError& error)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!begin("set_timeout", error))
        return CallStatus::Failed;
    // Only recorded: no time runs here, and setting the same timer again adds a second entry.
    timers.push_back({ app, timerId, mode, milliseconds });
    return CallStatus::Done;
}

CallStatus FakeManagerClient::callSetAlarmClock(int app, int alarmId, int mode, int seconds, CallError& error)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!begin("set_alarm_clock", error))
        return CallStatus::Failed;
    alarms.push_back({ app, alarmId, mode, seconds });
    return CallStatus::Done;
}

CallStatus FakeManagerClient::callSetPriorityMessage(
    int app, int code, const std::string& textId, CallError& error)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!begin("set_priority_message", error))
        return CallStatus::Failed;
    // Kept in order of arrival; the code has no influence on the position.
    priorityMessages.push_back({ app, code, textId });
    return CallStatus::Done;
}

CallStatus FakeManagerClient::callSetMapMessage(
    int app, int type, const std::map<std::string, std::string>& data, CallError& error)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!begin("set_map_message", error))
        return CallStatus::Failed;
    mapMessages.push_back({ app, type, data });
    return CallStatus::Done;
}

CallStatus FakeManagerClient::callGetWifi(std::string& ssid, std::string& passphrase, CallError& error)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!begin("get_wifi", error))
        return CallStatus::Failed;
    ssid = wifiSsid;
    passphrase = wifiPassphrase;
    return CallStatus::Done;
}

CallStatus FakeManagerClient::callSetWifi(
    const std::string& ssid, const std::string& passphrase, CallError& error)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!begin("set_wifi", error))
        return CallStatus::Failed;
    // Overwrites the previous network, and the next callGetWifi() returns this pair.
    wifiSsid = ssid;
    wifiPassphrase = passphrase;
    return CallStatus::Done;
}
