// The smart-socket device's register logic on a fake central service, without
// starting its hardware parts.
#include "central/GpioInfoStore.h"
#include "gpio/RelayStateRecords.h"
#include "gpio/SmartSocketAtTiny24.h"
#include "gpio/VeskButtonSmartSocketAtTiny24.h"
#include "support/FakeManagerClient.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <optional>

namespace {

// Calls the device's handlers directly, in place of the signals that would trigger them, and
// judges the outcome by what the fake client recorded: stored items, map messages, priority
// messages, alarms and timers. Registers are items 900 to 913, and the key of a register is its
// offset from 900 in hex, so item 912 has the key "0x0C".
class SmartSocketLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        _client.texts[8] = "true"; // clock synchronised
        // The two readings are static members and outlive a fixture, so they are reset on both
        // sides of a test. A value left behind could make a later test's relay reports look
        // overtaken.
        setPolled(2, 2);
    }
    void TearDown() override { setPolled(2, 2); }
    // The relay poller's last readings (2: none yet).
    static void setPolled(int relay1, int relay2)
    {
        // Readings are line levels, where 0 means the relay is on and 1 means it is off, the
        // reverse of the "true" and "false" kept in the registers.
        VeskButtonSmartSocketAtTiny24::_button0 = relay1;
        VeskButtonSmartSocketAtTiny24::_button1 = relay2;
    }
    // Stores the owner's list only. Nothing is applied until the device reads item 604, either
    // through updateDbFromJsonPhysButtons or at a later look.
    void buttons(const std::string& json) { _client.putItem(604, "buttons", json); }
    // Gives an empty map when nothing was sent, so a comparison fails cleanly instead of reading
    // the back of an empty vector.
    std::map<std::string, std::string> lastMap() const
    {
        return _client.mapMessages.empty() ? std::map<std::string, std::string> {}
                                           : _client.mapMessages.back().data;
    }

    TestRoot _root;
    // The device keeps working through this client's address, so the client is declared first: it
    // is built before the device and destroyed after it. The 3 is the application id that the
    // handlers are called with and that the sent messages carry.
    FakeManagerClient _client { 3 };
    SmartSocketAtTiny24 _device { &_client };
};

// A bad entry must not stop the good ones beside it, and a good one that changes nothing must stay
// silent.
TEST_F(SmartSocketLogic, ButtonEntriesAreCheckedOneByOne)
{
    // Relay 2 already holds "true", so the one valid entry in the list below matches its register
    // and causes no message. The other four fail on an upper-case value, a second value, an
    // unknown group and an unknown type, which leaves relay 1's item unset.
    _client.putItem(901, "0x01", "true");
    buttons(R"([{"type":"button","text":"1","group":0,"id":0,"value":["TRUE"]},)"
            R"({"type":"button","text":"1","group":0,"id":0,"value":["true","false"]},)"
            R"({"type":"button","text":"x","group":5,"id":5,"value":["true"]},)"
            R"({"type":"button","text":"2","group":1,"id":1,"value":["true"]},)"
            R"({"type":"switch","text":"1","group":0,"id":0,"value":["true"]}])");
    _device.updateDbFromJsonPhysButtons();
    EXPECT_EQ(_client.itemValue(900), "");
    EXPECT_EQ(_client.itemValue(901), "true");
    EXPECT_TRUE(_client.mapMessages.empty());

    // The same entry as the first one above, now in lower case and with a single value: it is
    // written under its key and sent.
    buttons(R"([{"type":"button","text":"1","group":0,"id":0,"value":["true"]}])");
    _device.updateDbFromJsonPhysButtons();
    EXPECT_EQ(_client.itemKey(900), "0x00");
    EXPECT_EQ(_client.itemValue(900), "true");
    ASSERT_EQ(_client.mapMessages.size(), 1u);
    EXPECT_EQ(_client.mapMessages[0].appId, 3);
    EXPECT_EQ(_client.mapMessages[0].type, 1);
    EXPECT_EQ(lastMap(), (std::map<std::string, std::string> { { "0x00", "true" } }));
}

// An entry's value holds enabled, action and time in that order. Group picks the relay and id the
// schedule, with registers at 2, 4 and 6 plus group plus 6 times id for time, action and enabled.
// Group 1 with id 0 gives 0x03, 0x05 and 0x07; group 0 with id 1 gives 0x08, 0x0A and 0x0C.
TEST_F(SmartSocketLogic, AlarmEntriesWriteOnlyWhatChanged)
{
    struct Case {
        const char* entry;
        std::map<std::string, std::string> message; // empty: rejected or unchanged
    };
    // The order matters: the cases share one set of registers, so what counts as changed depends
    // on the cases before. The third repeats the second and is therefore silent.
    const Case cases[] = {
        { R"({"type":"alarm","text":"","group":1,"id":0,"value":["false","off","07:30:00"]})",
            { { "0x03", "07:30:00" }, { "0x05", "off" }, { "0x07", "false" } } },
        // Only the time moved: only its key goes out.
        { R"({"type":"alarm","text":"","group":1,"id":0,"value":["false","off","07:45:00"]})",
            { { "0x03", "07:45:00" } } },
        { R"({"type":"alarm","text":"","group":1,"id":0,"value":["false","off","07:45:00"]})", {} },
        { R"({"type":"alarm","text":"","group":1,"id":0,"value":["false","off","07:45:000"]})", {} },
        { R"({"type":"alarm","text":"","group":1,"id":0,"value":["false","off","0745"]})", {} },
        { R"({"type":"alarm","text":"","group":1,"id":0,"value":["yes","off","07:45:00"]})", {} },
        { R"({"type":"alarm","text":"","group":1,"id":0,"value":["true","maybe","07:45:00"]})", {} },
        { R"({"type":"alarm","text":"","group":3,"id":0,"value":["true","on","07:45:00"]})", {} },
        // Accepted in any case and stored as sent.
        { R"({"type":"alarm","text":"","group":0,"id":1,"value":["TRUE","ON","08:00:00"]})",
            { { "0x08", "08:00:00" }, { "0x0A", "ON" }, { "0x0C", "TRUE" } } },
    };
    for (const Case& c : cases) {
        // Messages pile up over the cases, so silence is shown by an unchanged count; lastMap
        // would still return an earlier case's message.
        const size_t before = _client.mapMessages.size();
        buttons(std::string("[") + c.entry + "]");
        _device.updateDbFromJsonPhysButtons();
        if (c.message.empty()) {
            EXPECT_EQ(_client.mapMessages.size(), before) << c.entry;
        } else {
            EXPECT_EQ(lastMap(), c.message) << c.entry;
        }
    }
    EXPECT_EQ(_client.itemValue(912), "TRUE");

    // The alarm clock compares exactly: "TRUE" neither arms nor cancels.
    _client.alarms.clear();
    // The arguments are the register offsets of the enabled flag and the time, then the alarm id.
    // Register 912 holds "TRUE" and leaves no alarm request, while 907 holds "false" and cancels
    // alarm 3, which is the single entry expected with mode 2.
    _device.startAlarmClock(12, 8, 2);
    _device.startAlarmClock(7, 3, 3);
    ASSERT_EQ(_client.alarms.size(), 1u);
    EXPECT_EQ(_client.alarms[0].alarmId, 3);
    EXPECT_EQ(_client.alarms[0].mode, 2);
}

TEST_F(SmartSocketLogic, ScheduleFiresUpToSixtySecondsAfterItsTime)
{
    // The hub's time zone is unset: its local time is UTC.
    for (int late : { 0, 60, 61, -1 }) {
        // Both ends of the window count: exactly on time and 60 seconds late still run, 61 seconds
        // late and one second early do not.
        const bool fires = late == 0 || late == 60;
        // Retried when the second changes during the check.
        for (int attempt = 0; attempt < 3; ++attempt) {
            _client.mapMessages.clear();
            _client.priorityMessages.clear();
            const time_t before = time(nullptr);
            // Turns the wanted moment into a second of the day, wrapping over midnight. With late
            // at 60 and a clock of 00:00:30 the result is 86370, written as 23:59:30. A late of -1
            // puts the time one second ahead.
            const int at = static_cast<int>((before - late) % 86400 + 86400) % 86400;
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", at / 3600, at / 60 % 60, at % 60);
            _client.putItem(906, "0x06", "true");
            _client.putItem(902, "0x02", text);
            _client.putItem(904, "0x04", "on");
            // Alarm 1 belongs to relay 1's first schedule, whose enabled flag, time and action are
            // registers 906, 902 and 904.
            _device.onPropertyUpdateAlarm(3, 1);
            // If the second changed, the device may have measured a different lateness than the
            // one set up, for example 61 instead of 60, so this attempt proves nothing and is
            // repeated.
            if (time(nullptr) != before)
                continue;
            SCOPED_TRACE("late " + std::to_string(late));
            // A run uses the schedule up by switching its enabled flag off; a schedule that did
            // not run keeps it.
            EXPECT_EQ(_client.itemValue(906), fires ? "false" : "true");
            ASSERT_EQ(_client.priorityMessages.size(), fires ? 1u : 0u);
            if (fires) {
                EXPECT_EQ(_client.itemValue(900), "true");
                EXPECT_EQ(_client.priorityMessages[0].textId, "TextId_Gpio_0007");
                ASSERT_FALSE(_client.mapMessages.empty()) << "the run sent no map message";
                // One message carries both the relay and the cleared flag. At 60 seconds late the
                // relay register already holds "true" from the round before, and 0x00 is still
                // expected in the message.
                EXPECT_EQ(_client.mapMessages[0].data,
                    (std::map<std::string, std::string> { { "0x00", "true" }, { "0x06", "false" } }));
            }
            break;
        }
    }
}

// Relay 1's first schedule written into its registers without its signal,
// then a look (a relay report of relay 2, or the alarm clock of a schedule
// that is not set): the schedule runs at that look up to sixty seconds after
// its time; earlier or later it stays enabled and its alarm clock is armed.
TEST_F(SmartSocketLogic, AScheduleFoundInItsRegistersAtALookRunsUpToSixtySecondsAfterItsTime)
{
    struct Look {
        const char* name;
        bool press;
    };
    // Both kinds of look concern something other than relay 1's first schedule, so a run can come
    // only from the device checking its registers.
    for (const Look& look : { Look { "a relay report", true }, Look { "an alarm clock's look", false } }) {
        for (int late : { 0, 60, 61, -1 }) {
            SCOPED_TRACE(std::string(look.name) + ", late " + std::to_string(late));
            const bool runs = late == 0 || late == 60;
            bool done = false;
            // Retried when the second changes during the look.
            for (int attempt = 0; attempt < 3 && !done; ++attempt) {
                // A new device for each attempt, so that nothing it remembers of earlier registers
                // or runs carries over. The client is shared, which is why the registers are
                // rewritten as well.
                SmartSocketAtTiny24 device { &_client };
                // The two relays start as "false" and the schedule registers as empty, so no
                // schedule is set when the device first sees them.
                for (int n = 900; n <= 913; ++n)
                    _client.putItem(n, RelayStateRecords::registerKey(n - 900), n < 902 ? "false" : "");
                // A publish: the registers seen with the list.
                device.onRelayStateChanged(1, 1);
                // Drops what the publish itself caused, so that the counts below belong to the
                // look alone.
                _client.priorityMessages.clear();
                _client.alarms.clear();
                const time_t before = time(nullptr);
                const int at = static_cast<int>((before - late) % 86400 + 86400) % 86400;
                char text[16];
                std::snprintf(text, sizeof text, "%02d:%02d:%02d", at / 3600, at / 60 % 60, at % 60);
                _client.putItem(902, "0x02", text);
                _client.putItem(904, "0x04", "on");
                _client.putItem(906, "0x06", "true");
                // Level 0 reports relay 2 as switched on, a change from the publish above. The
                // other branch uses alarm 4, whose registers 909, 911 and 913 are still empty.
                if (look.press)
                    device.onRelayStateChanged(1, 0);
                else
                    device.onPropertyUpdateAlarm(3, 4);
                if (time(nullptr) != before)
                    continue;
                // Set before the checks, so that it records a usable attempt and not a passed one.
                done = true;
                EXPECT_EQ(_client.itemValue(906), runs ? "false" : "true");
                // Relay 1 was reset to "false" and neither look touches it, so "true" here can
                // come only from the schedule's action.
                EXPECT_EQ(_client.itemValue(900), runs ? "true" : "false");
                EXPECT_EQ(_client.priorityMessages.size(), runs ? 1u : 0u);
                // The last word on alarm clock 1: cancelled after a run, else armed for its time.
                std::optional<FakeManagerClient::Alarm> last;
                // Alarm 1 may be requested more than once during a look; the last request decides
                // whether it is left armed.
                for (const FakeManagerClient::Alarm& alarm : _client.alarms)
                    if (alarm.alarmId == 1)
                        last = alarm;
                ASSERT_TRUE(last.has_value());
                EXPECT_EQ(last->mode, runs ? 2 : 1);
            }
            EXPECT_TRUE(done) << "the machine was too slow for three attempts";
        }
    }
}

// Every schedule is made due at the same moment, then a single alarm goes off. A mix-up in the
// mapping from alarm to registers would clear the wrong flag or switch the wrong relay.
TEST_F(SmartSocketLogic, EachAlarmClockRunsItsOwnSchedule)
{
    // Alarms 1 and 2 serve relay 1, and 3 and 4 serve relay 2. The second schedule of a relay sits
    // six registers above its first, as with 902 and 908.
    struct Schedule {
        int alarm;
        int enabled, time, action, relay; // registers
        const char* enabledKey;
        const char* relayKey;
    } const schedules[] = {
        { 1, 906, 902, 904, 900, "0x06", "0x00" },
        { 2, 912, 908, 910, 900, "0x0C", "0x00" },
        { 3, 907, 903, 905, 901, "0x07", "0x01" },
        { 4, 913, 909, 911, 901, "0x0D", "0x01" },
    };
    // Register 913 gives "0x0D".
    auto key = [](int reg) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02X", reg - 900);
        return std::string(text);
    };
    for (const Schedule& fired : schedules) {
        SCOPED_TRACE(fired.alarm);
        // The hub's time zone is unset: its local time is UTC.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const time_t before = time(nullptr);
            const int at = static_cast<int>(before % 86400);
            // The schedules are set one second back, which at second 0 of the day would be -1 and
            // give no valid time text.
            if (at < 5)
                GTEST_SKIP() << "too close to midnight";
            char text[16];
            std::snprintf(
                text, sizeof text, "%02d:%02d:%02d", (at - 1) / 3600, (at - 1) / 60 % 60, (at - 1) % 60);
            // Rewritten for each alarm and each attempt, because a run clears its flag and
            // switches its relay on.
            for (const Schedule& s : schedules) {
                _client.putItem(s.enabled, key(s.enabled), "true");
                _client.putItem(s.time, key(s.time), text);
                _client.putItem(s.action, key(s.action), "on");
                _client.putItem(s.relay, key(s.relay), "false");
            }
            _client.mapMessages.clear();
            _device.onPropertyUpdateAlarm(3, fired.alarm);
            if (time(nullptr) != before)
                continue;
            for (const Schedule& s : schedules)
                EXPECT_EQ(_client.itemValue(s.enabled), s.alarm == fired.alarm ? "false" : "true") << s.alarm;
            EXPECT_EQ(_client.itemValue(fired.relay), "true");
            // The relay the fired schedule does not own must stay off, although its own schedules
            // are due too.
            EXPECT_EQ(_client.itemValue(fired.relay == 900 ? 901 : 900), "false");
            ASSERT_FALSE(_client.mapMessages.empty());
            EXPECT_EQ(_client.mapMessages[0].data,
                (std::map<std::string, std::string> {
                    { fired.relayKey, "true" }, { fired.enabledKey, "false" } }));
            break;
        }
    }
}

// Eleven sensors go in and nine messages are expected, in the order of the list. The type and the
// description together choose the key: 0502 goes to 0x0E for the BME280 but to 0x10 for the
// BME680.
TEST_F(SmartSocketLogic, SensorReportSendsEachSensorUnderItsOwnKeys)
{
    // Every value differs, so a reading under another sensor's key shows.
    _client.texts[3]
        = R"({"deviceID":"d","deviceName":"n","deviceType":"t","transportType":"ws","accessPoint":"a",)"
          R"("epochTime":5,"sensors":[)"
          R"({"Type":"BME280","Desc":["Text_id_setup_0502","Text_id_setup_0503","Text_id_setup_0505"],"Values":[21.5,40,1000]},)"
          R"({"Type":"BME680","Desc":["Text_id_setup_0502","Text_id_setup_0503","Text_id_setup_0505","Text_id_setup_0504"],"Values":[21.456,41,1013.2,-60000]},)"
          R"({"Type":"INA219_41h","Desc":["Text_id_setup_0535"],"Values":[0.5]},)"
          R"({"Type":"SHT30D","Desc":["Text_id_setup_0502","Text_id_setup_0503"],"Values":[19,55]},)"
          R"({"Type":"HTU21D","Desc":["Text_id_setup_0502","Text_id_setup_0503"],"Values":[18.25,60]},)"
          R"({"Type":"BH1750","Desc":["Text_id_setup_0510"],"Values":[300]},)"
          R"({"Type":"EZOHum","Desc":["Text_id_setup_0502","Text_id_setup_0503"],"Values":[23,61]},)"
          R"({"Type":"EZOHum","Desc":["Text_id_setup_0502","Text_id_setup_0503"],"Values":[1,2,3]},)"
          R"({"Type":"EZOpH","Desc":["Text_id_setup_0511"],"Values":[6.5]},)"
          R"({"Type":"BME680","Desc":["Text_id_setup_0504"],"Values":[50]},)"
          R"({"Type":"VL53L0X","Desc":["Text_id_setup_0521"],"Values":[120]}]})";
    _device.onRequestReportAllSensorsToZPC(503);
    using Map = std::map<std::string, std::string>;
    std::vector<Map> sent;
    for (const auto& message : _client.mapMessages) {
        EXPECT_EQ(message.appId, 3);
        EXPECT_EQ(message.type, 1);
        sent.push_back(message.data);
    }
    // Values are rounded to two decimals, so 21.456 becomes "21.46", and -60000 is sent as "N.A".
    // The 0505 readings have no key and are left out. The INA219_41h sends nothing, and neither
    // does the second EZOHum, which has three values for two descriptions. The second BME680 shows
    // that a sensor may send a single key.
    EXPECT_EQ(sent,
        (std::vector<Map> {
            { { "0x0E", "21.50" }, { "0x0F", "40.00" } },
            { { "0x10", "21.46" }, { "0x11", "41.00" }, { "0x17", "N.A" } },
            { { "0x13", "19.00" }, { "0x14", "55.00" } },
            { { "0x15", "18.25" }, { "0x16", "60.00" } },
            { { "0x18", "300.00" } },
            { { "0x1A", "23.00" }, { "0x1B", "61.00" } },
            { { "0x19", "6.50" } },
            { { "0x17", "50.00" } },
            { { "0x1C", "120.00" } },
        }));

    // No sensors: the report sends nothing.
    _client.mapMessages.clear();
    _client.texts[3]
        = R"({"deviceID":"d","deviceName":"n","deviceType":"t","transportType":"ws","accessPoint":"a",)"
          R"("epochTime":5,"sensors":[]})";
    _device.onRequestReportAllSensorsToZPC(503);
    EXPECT_TRUE(_client.mapMessages.empty());
}

// The first argument of a report is the relay's index and the second its line level, so (1, 0)
// means relay 2 on and (0, 1) relay 1 off. Index 2 names no relay: it sends nothing, which leaves
// two messages.
TEST_F(SmartSocketLogic, RelayReportsAndEnergyRecords)
{
    // Writing a file into it makes the energy directory exist under the test root before the first
    // report.
    _root.writeFile("/opt/vesk/energy/.keep", "");
    _device.onRelayStateChanged(1, 0);
    _device.onRelayStateChanged(0, 1);
    _device.onRelayStateChanged(2, 0);
    EXPECT_EQ(_client.itemValue(901), "true");
    EXPECT_EQ(_client.itemValue(900), "false");
    ASSERT_EQ(_client.mapMessages.size(), 2u);

    char month[16];
    time_t now = time(nullptr);
    struct tm local { };
    localtime_r(&now, &local);
    std::strftime(month, sizeof month, "%Y_%m", &local);
    // Records are kept in one file per month, named by local time, such as 2001_09_Energy.csv.
    const std::string path = _root.path("/opt/vesk/energy/") + "/" + month + "_Energy.csv";
    std::vector<std::string> lines;
    {
        std::ifstream in(path);
        // The header is kept whole, while a record loses its leading time, which the test cannot
        // predict: "1000000000,0,1" becomes ",0,1". Here 0 is off and 1 is on, unlike the levels
        // in the reports.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(0, 5) == "Epoch" ? line : line.substr(line.find(',')));
    }
    // One record per change of the pair; the first call found no file yet.
    EXPECT_EQ(lines, (std::vector<std::string> { "Epoch,Text_id_setup_0603,Text_id_setup_0604", ",0,1" }));

    // With energy collecting off nothing more is written, even when forced.
    _client.putItem(54, "CollectingEnergy", "false");
    _device.onPropertyUpdateTimeOut(3, 8);
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        ++count;
    // The header and the one record from before, so the file did not grow.
    EXPECT_EQ(count, 2);
}

// A report whose reading a later switch has overtaken (the poller's state
// moved on since) is not published over that switch; one that still holds is.
TEST_F(SmartSocketLogic, ARelayReportOvertakenByALaterSwitchIsNotPublished)
{
    _client.putItem(900, "0x00", "false");
    _client.putItem(901, "0x01", "true");
    setPolled(1, 0); // relay 1 read on, then switched off; relay 2 read off, then on
    // Level 0 reports relay 1 on while the poller now holds 1, so the report is stale; the next
    // one is stale the other way round. The registers therefore keep their values and no message
    // goes out.
    _device.onRelayStateChanged(0, 0);
    _device.onRelayStateChanged(1, 1);
    EXPECT_EQ(_client.itemValue(900), "false");
    EXPECT_EQ(_client.itemValue(901), "true");
    EXPECT_TRUE(_client.mapMessages.empty());

    // Now the poller's levels equal the reported ones, so both reports are published and both
    // registers flip.
    setPolled(0, 1);
    _device.onRelayStateChanged(0, 0);
    _device.onRelayStateChanged(1, 1);
    EXPECT_EQ(_client.itemValue(900), "true");
    EXPECT_EQ(_client.itemValue(901), "false");
    EXPECT_EQ(_client.mapMessages.size(), 2u);
}

// A schedule the owner enables again within the minute it ran in (a list
// waiting when a relay report comes) does not run a second time: the list's
// relay state and schedule stand. Set again for another time whose minute is
// running, it is a new schedule and runs.
TEST_F(SmartSocketLogic, AScheduleEnabledAgainWithinTheMinuteItRanInRunsAgainOnlyForAnotherTime)
{
    struct Case {
        const char* name;
        int earlier; // seconds before the first run's time
        bool runs;
    };
    // The first case expects no second run because the time is the one that already ran. The other
    // two are still within sixty seconds of their time, so just the changed time makes them run.
    const Case cases[] = { { "the same time", 0, false }, { "a second earlier", 1, true },
        { "half a minute earlier", 30, true } };
    auto timeText = [](int seconds) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
        return std::string(text);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        // The hub's time zone is unset: its local time is UTC.
        for (int attempt = 0; attempt < 3 && !done; ++attempt) {
            SmartSocketAtTiny24 device { &_client };
            const time_t before = time(nullptr);
            const int at = static_cast<int>(before % 86400);
            // The margin keeps the earlier time, up to 30 seconds back, and the minute after the
            // run within one day.
            if (at > 86400 - 90 || at < 90)
                GTEST_SKIP() << "too close to midnight";
            const std::string text = timeText(at);
            _client.priorityMessages.clear();
            _client.putItem(900, "0x00", "false");
            _client.putItem(901, "0x01", "false");
            _client.putItem(906, "0x06", "true");
            _client.putItem(902, "0x02", text);
            _client.putItem(904, "0x04", "on");
            // The first run, which clears the enabled flag and turns relay 1 on. The rest of the
            // case depends on it, hence the assertions that follow.
            device.onPropertyUpdateAlarm(3, 1);
            ASSERT_EQ(_client.priorityMessages.size(), 1u) << "the schedule did not run";
            ASSERT_EQ(_client.itemValue(906), "false");

            // The owner's list: the schedule enabled again, relay 1 off.
            std::string list = _client.itemValue(604);
            // For a time of 12:00:00 this searches for ["false","on","12:00:00"]. The other
            // schedules were not set, so the match is relay 1's first schedule.
            const std::string ran = R"(["false","on",")" + text + R"("])";
            const std::string again = R"(["true","on",")" + timeText(at - c.earlier) + R"("])";
            const size_t schedule = list.find(ran);
            ASSERT_NE(schedule, std::string::npos) << list;
            list.replace(schedule, ran.size(), again);
            // Relay 2 is off, so the first button entry with "true" is relay 1's.
            const std::string relayOn = R"("type":"button","value":["true"])";
            const size_t relay = list.find(relayOn);
            ASSERT_NE(relay, std::string::npos) << list;
            list.replace(relay, relayOn.size(), R"("type":"button","value":["false"])");
            buttons(list);

            // Relay 2 is reported off, as it already was. The report serves to make the device
            // take in the waiting list and look at the schedules.
            device.onRelayStateChanged(1, 1);
            // The second look must come within the minute of the earlier time.
            if (time(nullptr) - before >= 60 - c.earlier)
                continue;
            // The count includes the first run, so 1 means that no second one happened. In that
            // case the flag stays "true" and relay 1 "false", just as the list set them.
            EXPECT_EQ(_client.priorityMessages.size(), c.runs ? 2u : 1u);
            EXPECT_EQ(_client.itemValue(906), c.runs ? "false" : "true");
            EXPECT_EQ(_client.itemValue(900), c.runs ? "true" : "false");
            done = true;
        }
        if (!done)
            FAIL() << "the machine was too slow for three attempts";
    }
}

// Timer 3 drives the blinking: a step arms it again for the next one until the sixtieth cancels
// it. The waits alternate between 1000 and 4000 milliseconds.
TEST_F(SmartSocketLogic, ErrorBlinkAlternatesAndEndsOnItsSixtiethStep)
{
    // In hotspot mode the first step finds nothing to do and arms nothing.
    _device.onPropertyUpdateAccessPointStarted(301);
    _device.onShowErrorNotificationOnLed(504);
    // Showing the error arms the first wait itself, before a step has run.
    ASSERT_EQ(_client.timers.size(), 1u);
    EXPECT_EQ(_client.timers[0].milliseconds, 1000);
    _device.onPropertyUpdateTimeOut(3, 3);
    EXPECT_EQ(_client.timers.size(), 1u);

    // Leaves hotspot mode, so that steps take effect. The one spent there does not count towards
    // the sixty: another 59 still arm the timer.
    _device.onPropertyUpdateWorkStationStarted(103);
    _client.timers.clear();
    for (int step = 1; step < 60; ++step)
        _device.onPropertyUpdateTimeOut(3, 3);
    ASSERT_EQ(_client.timers.size(), 59u);
    // Step 1 arms 1000 and step 2 arms 4000, so the 59 waits are 30 short ones and 29 long ones.
    for (int step = 1; step < 60; ++step) {
        const FakeManagerClient::Timer& timer = _client.timers[step - 1];
        EXPECT_EQ(timer.timerId, 3);
        EXPECT_EQ(timer.mode, 1);
        EXPECT_EQ(timer.milliseconds, step % 2 == 1 ? 1000 : 4000) << "step " << step;
    }
    _device.onPropertyUpdateTimeOut(3, 3);
    ASSERT_EQ(_client.timers.size(), 60u);
    EXPECT_EQ(_client.timers.back().mode, 2); // cancelled
}

// A message is looked up by its text id, and an empty or unknown id must leave the page timer
// alone.
TEST_F(SmartSocketLogic, PriorityMessageStretchesThePagePeriodEvenWithTheDisplayOff)
{
    // Just this id has a text, which is what sets the last call apart from the two before it.
    _client.catalogue["TextId_Gpio_0007"] = "Schedule done";
    _device.onPropertyUpdatePriorityMessageSignal(3, 1, "");
    _device.onPropertyUpdatePriorityMessageSignal(3, 1, "TextId_Unknown");
    EXPECT_TRUE(_client.timers.empty());
    _device.onPropertyUpdatePriorityMessageSignal(3, 1, "TextId_Gpio_0007");
    // The first request seen at all, so it belongs to the known id: timer 1 is set to ten seconds,
    // though this test has not started a display.
    ASSERT_EQ(_client.timers.size(), 1u);
    EXPECT_EQ(_client.timers[0].timerId, 1);
    EXPECT_EQ(_client.timers[0].mode, 3);
    EXPECT_EQ(_client.timers[0].milliseconds, 10000);
}

} // namespace
