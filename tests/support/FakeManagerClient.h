#ifndef VESK_TESTS_SUPPORT_FAKEMANAGERCLIENT_H
#define VESK_TESTS_SUPPORT_FAKEMANAGERCLIENT_H

#include "central/DbusManagerClient.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A client whose service calls work on in-memory state; it never connects.
// The wrappers, typed accessors and stores above the call layer are the real
// ones. onServiceError counts instead of ending the test program.
class FakeManagerClient : public DbusManagerClient {
public:
    struct Timer {
        int appId;
        int timerId;
        int mode;
        int milliseconds;
    };
    struct Alarm {
        int appId;
        int alarmId;
        int mode;
        int seconds;
    };
    struct PriorityMessage {
        int appId;
        int code;
        std::string textId;
    };
    struct MapMessage {
        int appId;
        int type;
        std::map<std::string, std::string> data;
    };

    explicit FakeManagerClient(int appId = 0)
        : appId(appId)
    {
    }

    int getAppId() override { return appId; }
    void onServiceError() override { ++serviceErrors; }

    // The next count calls fail with the given message and code.
    void failNextCalls(int count = 1, const std::string& message = "injected failure", int code = 1);

    // Item helpers: the value stored under an id ("" when none).
    void putItem(int id, const std::string& key, const std::string& value) { items[id] = { key, value }; }
    std::string itemKey(int id) const;
    std::string itemValue(int id) const;
    std::string text(int id) const;

    int appId;
    int serviceErrors = 0;

    std::map<int, std::pair<std::string, std::string>> items; // id -> key, value
    std::map<int, std::string> texts;
    std::string wifiSsid;
    std::string wifiPassphrase;
    std::map<std::string, std::string> catalogue; // text id -> text

    // What was sent, in call order.
    std::vector<std::string> calls; // operation names: "get_item", "set_item", ...
    std::vector<int> signals;
    std::vector<Timer> timers;
    std::vector<Alarm> alarms;
    std::vector<PriorityMessage> priorityMessages;
    std::vector<MapMessage> mapMessages;

protected:
    CallStatus callGetItem(int id, std::string& key, std::string& value, CallError& error) override;
    CallStatus callSetItem(
        int id, const std::string& key, const std::string& value, CallError& error) override;
    CallStatus callGetText(int id, std::string& text, int& length, CallError& error) override;
    CallStatus callSetText(int id, const std::string& text, int length, CallError& error) override;
    CallStatus callGetTextId(const std::string& textId, std::string& text, CallError& error) override;
    CallStatus callSetSignal(int signalId, CallError& error) override;
    CallStatus callSetTimeout(int appId, int timerId, int mode, int milliseconds, CallError& error) override;
    CallStatus callSetAlarmClock(int appId, int alarmId, int mode, int seconds, CallError& error) override;
    CallStatus callSetPriorityMessage(
        int appId, int code, const std::string& textId, CallError& error) override;
    CallStatus callSetMapMessage(
        int appId, int type, const std::map<std::string, std::string>& data, CallError& error) override;
    CallStatus callGetWifi(std::string& ssid, std::string& passphrase, CallError& error) override;
    CallStatus callSetWifi(const std::string& ssid, const std::string& passphrase, CallError& error) override;

private:
    // Records the call; false when it is to fail (error filled).
    bool begin(const char* operation, CallError& error);

    mutable std::recursive_mutex _mutex;
    int _failures = 0;
    std::string _failureMessage;
    int _failureCode = 0;
};

#endif
