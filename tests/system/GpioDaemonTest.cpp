// veskGpio end to end: the private bus with the manager service, the hardware
// simulator and the daemon under the simulator's preload library.
#include "GpioOnBusFixture.h"

#include "common/FileUtils.h"
#include "common/veskEncry.h"
#include "platform/wiringpi/OrangePiZeroPins.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kWaitMillis = 10000;
constexpr std::chrono::milliseconds kWait(kWaitMillis);

std::string timeOfDay(int seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

class GpioDaemon : public GpioOnBusFixture {
protected:
    std::string item(int id, std::string* key = nullptr)
    {
        GVariant* reply = bus().call("org.vesk.Manager", "GetItem", g_variant_new("(i)", id), "(ss)");
        if (!reply)
            return "";
        const gchar* k = nullptr;
        const gchar* v = nullptr;
        g_variant_get(reply, "(&s&s)", &k, &v);
        std::string value = v;
        if (key)
            *key = k;
        g_variant_unref(reply);
        return value;
    }
    void setItem(int id, const std::string& key, const std::string& value)
    {
        GVariant* reply = bus().call(
            "org.vesk.Manager", "SetItem", g_variant_new("(iss)", id, key.c_str(), value.c_str()), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    std::string text(int id)
    {
        GVariant* reply = bus().call("org.vesk.Manager", "GetText", g_variant_new("(i)", id), "(si)");
        if (!reply)
            return "";
        const gchar* t = nullptr;
        gint32 length = 0;
        g_variant_get(reply, "(&si)", &t, &length);
        std::string value = t;
        g_variant_unref(reply);
        return value;
    }
    void setText(int id, const std::string& value)
    {
        GVariant* reply = bus().call("org.vesk.Manager", "SetText",
            g_variant_new("(isi)", id, value.c_str(), static_cast<int>(value.size())), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    void signal(int id)
    {
        GVariant* reply = bus().call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", id), "(b)");
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }

    int journalCount(const std::string& entry)
    {
        auto entries = bus().journal();
        return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
    }
    int frameCount(const std::string& frame, uint64_t from)
    {
        auto frames = boardFrames(from);
        return static_cast<int>(std::count(frames.begin(), frames.end(), frame));
    }
    bool logHas(const std::string& line) { return _gpio->errors().find(line) != std::string::npos; }

    // The month's energy file, header included.
    std::vector<std::string> energyFile()
    {
        std::vector<std::string> rows;
        char month[16];
        time_t now = time(nullptr);
        struct tm local { };
        localtime_r(&now, &local);
        std::strftime(month, sizeof month, "%Y_%m", &local);
        std::ifstream in(_root->path("/opt/vesk/energy/") + "/" + month + "_Energy.csv");
        for (std::string line; std::getline(in, line);)
            rows.push_back(line);
        return rows;
    }
    std::vector<std::string> energyRows()
    {
        auto rows = energyFile();
        if (!rows.empty())
            rows.erase(rows.begin());
        return rows;
    }

    int logCount(const std::string& line)
    {
        const std::string errors = _gpio->errors();
        int count = 0;
        for (size_t at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1))
            ++count;
        return count;
    }
    // Map messages that carry the key, in journal order.
    std::vector<std::string> mapMessagesWith(const std::string& key)
    {
        std::vector<std::string> found;
        for (const std::string& entry : bus().journal())
            if (entry.rfind("map 3 1 ", 0) == 0 && entry.find("'" + key + "'") != std::string::npos)
                found.push_back(entry);
        return found;
    }
    // The bytes of each write to a chip on bus 1 from sequence number `from`
    // on, as "12 09" (writes without bytes left out).
    std::vector<std::string> chipWrites(int address, uint64_t from)
    {
        std::istringstream in(ctl("log 1 " + std::to_string(from)));
        std::vector<std::string> writes;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string seq, micros, addr, kind;
            words >> seq >> micros >> addr >> kind;
            if (addr.empty() || std::stoi(addr, nullptr, 16) != address || kind != "W")
                continue;
            std::string bytes;
            for (std::string word; words >> word && word != "ok" && word.rfind("err", 0) != 0;)
                bytes += (bytes.empty() ? "" : " ") + word;
            if (!bytes.empty())
                writes.push_back(bytes);
        }
        return writes;
    }
    // Whether the fan's pin (7) was seen high while its value file was read
    // as fast as the test can for the given time.
    bool fanSeenHigh(std::chrono::milliseconds span)
    {
        const std::string path
            = _root->path("/sys/class/gpio/gpio" + std::to_string(OrangePiZeroPins::line(7)) + "/value");
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool high = false;
        const auto end = std::chrono::steady_clock::now() + span;
        while (!high && std::chrono::steady_clock::now() < end) {
            char c = '0';
            high = pread(fd, &c, 1, 0) == 1 && c == '1';
        }
        close(fd);
        return high;
    }
    bool fanRuns()
    {
        return waitUntil([&] { return fanSeenHigh(std::chrono::milliseconds(50)); }, kWait);
    }
    // Off for good: nothing high for 300 ms once a pulse under way has ended.
    bool fanStaysOff()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return !fanSeenHigh(std::chrono::milliseconds(300));
    }
    // The fan switch with the CPU temperature of text 5; waits until the
    // daemon has read the switch.
    void switchFan(bool on, int cpuTemperature = -1)
    {
        if (cpuTemperature >= 0)
            setText(5, R"({"CPUTemperature":)" + std::to_string(cpuTemperature) + "}");
        const std::string seen = std::string("onPropertyUpdateFanEnabled enableFan=") + (on ? "1" : "0");
        const int before = logCount(seen);
        setText(200, on ? "true" : "false");
        signal(501);
        ASSERT_TRUE(waitUntil([&] { return logCount(seen) > before; }, kWait)) << _gpio->errors();
    }

    // Fires the health timer and waits until the daemon has handled the
    // expiry; true when it ran a check (not skipped it).
    bool fireHealthCheck()
    {
        const int checks = logCount("monitorSensor preTimeStamp");
        const int skips = logCount("not checked");
        if (!bus().fireTimer(3, 7))
            return false;
        EXPECT_TRUE(waitUntil(
            [&] {
                return logCount("monitorSensor preTimeStamp") > checks || logCount("not checked") > skips;
            },
            std::chrono::seconds(60)))
            << _gpio->errors();
        return logCount("monitorSensor preTimeStamp") > checks;
    }

    // Waits for `cycles` more bus scans of the sensor hub.
    bool hubScans(int cycles)
    {
        const int seen = logCount("detectSensorType::end");
        return waitUntil([&] { return logCount("detectSensorType::end") >= seen + cycles; }, kWait);
    }
};

TEST_F(GpioDaemon, ButtonListAndSignal11SwitchRelay1Once)
{
    startGpio();
    const uint64_t from = lastSeq() + 1;
    const size_t rowsBefore = energyRows().size();
    setItem(603, "LastGpioUpdateTimestamp", "1");

    setItem(604, "buttons", R"([{"group":0,"id":0,"text":"1","type":"button","value":["true"]}])");
    signal(11);

    ASSERT_TRUE(waitUntil([&] { return frameCount("01 00 01", from) == 1; }, kWait));
    ASSERT_TRUE(bus().waitForJournal("map 3 1 {'0x00': <'true'>}", 1, kWaitMillis));
    const std::string switchState = veskEncry::base64Encode("  On   Off ");
    ASSERT_TRUE(waitUntil([&] { return text(6) == switchState; }, kWait)) << text(6);
    ASSERT_TRUE(waitUntil([&] { return energyRows().size() == rowsBefore + 1; }, kWait));
    EXPECT_EQ(item(900), "true");
    EXPECT_NE(item(603), "1");
    const std::string row = energyRows().back();
    EXPECT_EQ(row.substr(row.find(',')), ",1,0");
    EXPECT_EQ(energyFile().front(), "Epoch,Text_id_setup_0603,Text_id_setup_0604");

    // The poller reads the commanded state back and reports nothing more.
    EXPECT_TRUE(waitUntil([&] { return ctl("relays").find("relay1 on") != std::string::npos; }, kWait));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(frameCount("01 00 01", from), 1);
    EXPECT_EQ(journalCount("map 3 1 {'0x00': <'true'>}"), 1);
    EXPECT_EQ(energyRows().size(), rowsBefore + 1);

    // The same list again changes nothing on the board.
    signal(11);
    ASSERT_TRUE(bus().waitForJournal("signal 11", 2, kWaitMillis));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(frameCount("01 00 01", from), 1);
    EXPECT_EQ(journalCount("map 3 1 {'0x00': <'true'>}"), 1);
}

TEST_F(GpioDaemon, FirstStartOnAFreshRootWritesAnEnergyRow)
{
    ASSERT_FALSE(FileUtils::exists(_root->path("/opt/vesk/energy").c_str()));
    startGpio();
    ASSERT_TRUE(waitUntil([&] { return !energyRows().empty(); }, kWait)) << _gpio->errors();
    EXPECT_EQ(energyFile().front(), "Epoch,Text_id_setup_0603,Text_id_setup_0604");
    const std::string row = energyRows().front();
    EXPECT_EQ(row.substr(row.find(',')), ",0,0");
}

TEST_F(GpioDaemon, RelayFlippedOnTheBoardReachesItsRegister)
{
    startGpio();
    ASSERT_EQ(ctl("press 2").rfind("ok", 0), 0u);
    ASSERT_TRUE(bus().waitForJournal("map 3 1 {'0x01': <'true'>}", 1, kWaitMillis));
    EXPECT_TRUE(waitUntil([&] { return item(901) == "true"; }, kWait));
    EXPECT_TRUE(waitUntil(
        [&] { return item(604).find(R"("text":"2","type":"button","value":["true"])") != std::string::npos; },
        kWait))
        << item(604);
}

TEST_F(GpioDaemon, ScheduleFiresOnlyWithinItsMinute)
{
    // The hub's time zone is unset, so its local time is UTC.
    const int now = static_cast<int>(time(nullptr) % 86400);
    if (now < 10 || now > 86400 - 60)
        GTEST_SKIP() << "too close to midnight";
    const std::string due = timeOfDay(now - 5);
    // Two hours on, past midnight in the last two hours of the day.
    const int laterSecond = (now + 7200) % 86400;
    const std::string later = timeOfDay(laterSecond);
    startGpio();
    const uint64_t from = lastSeq() + 1;

    setItem(604, "buttons",
        R"([{"group":0,"id":0,"text":"","type":"alarm","value":["true","on",")" + due
            + R"("]},{"group":1,"id":0,"text":"","type":"alarm","value":["true","on",")" + later + R"("]}])");
    signal(11);
    ASSERT_TRUE(waitUntil([&] { return bus().listAlarms().size() == 2; }, kWait)) << _gpio->errors();
    auto alarms = bus().listAlarms();
    std::sort(alarms.begin(), alarms.end());
    EXPECT_EQ(alarms[0], std::make_tuple(3, 1, now - 5));
    EXPECT_EQ(alarms[1], std::make_tuple(3, 3, laterSecond));
    EXPECT_TRUE(bus().waitForJournal(
        "map 3 1 {'0x02': <'" + due + "'>, '0x04': <'on'>, '0x06': <'true'>}", 1, kWaitMillis));

    ASSERT_TRUE(bus().fireAlarm(3, 3));
    ASSERT_TRUE(bus().fireAlarm(3, 1));
    ASSERT_TRUE(bus().waitForJournal("priority 3 1 TextId_Gpio_0007", 1, kWaitMillis));
    EXPECT_TRUE(waitUntil([&] { return frameCount("01 00 01", from) == 1; }, kWait));
    EXPECT_TRUE(bus().waitForJournal("map 3 1 {'0x00': <'true'>, '0x06': <'false'>}", 1, kWaitMillis));
    EXPECT_EQ(item(906), "false");
    EXPECT_EQ(item(907), "true");
    EXPECT_EQ(frameCount("01 02 03", from), 0);
    EXPECT_EQ(journalCount("priority 3 1 TextId_Gpio_0007"), 1);
}

// A button list another program wrote, whose signal 11 is still on its way
// when a schedule fires: the list is applied first, and the schedule's relay
// ends as the schedule says, the other one as the list says.
TEST_F(GpioDaemon, AScheduleFiringBeforeAListsSignalComesAfterTheList)
{
    const int now = static_cast<int>(time(nullptr) % 86400);
    if (now < 10 || now > 86400 - 60)
        GTEST_SKIP() << "too close to midnight";
    startGpio();
    setItem(604, "buttons",
        R"([{"group":0,"id":0,"text":"","type":"alarm","value":["true","on",")" + timeOfDay(now - 5)
            + R"("]}])");
    signal(11);
    ASSERT_TRUE(waitUntil([&] { return bus().listAlarms().size() == 1; }, kWait)) << _gpio->errors();
    ASSERT_EQ(ctl("press 1").rfind("ok", 0), 0u);
    const std::string relay1On = R"("text":"1","type":"button","value":["true"])";
    ASSERT_TRUE(waitUntil([&] { return item(604).find(relay1On) != std::string::npos; }, kWait)) << item(604);

    // Relay 1 off and relay 2 on, written as the web server does.
    std::string list = item(604);
    list.replace(list.find(relay1On), relay1On.size(), R"("text":"1","type":"button","value":["false"])");
    const std::string relay2Off = R"("text":"2","type":"button","value":["false"])";
    ASSERT_NE(list.find(relay2Off), std::string::npos) << list;
    list.replace(list.find(relay2Off), relay2Off.size(), R"("text":"2","type":"button","value":["true"])");
    setItem(604, "buttons", list);
    ASSERT_TRUE(bus().fireAlarm(3, 1));
    ASSERT_TRUE(bus().waitForJournal("priority 3 1 TextId_Gpio_0007", 1, kWaitMillis)) << _gpio->errors();
    signal(11);
    ASSERT_TRUE(
        waitUntil([&] { return logCount("onPropertyUpdateWebServerPhysButtonsChanged") == 2; }, kWait));

    EXPECT_TRUE(waitUntil(
        [&] {
            const std::string relays = ctl("relays");
            return relays.find("relay1 on") != std::string::npos
                && relays.find("relay2 on") != std::string::npos;
        },
        kWait))
        << ctl("relays");
    EXPECT_EQ(item(900), "true");
    EXPECT_EQ(item(901), "true");
    EXPECT_NE(item(604).find(relay1On), std::string::npos) << item(604);
    EXPECT_NE(item(604).find(R"("text":"2","type":"button","value":["true"])"), std::string::npos)
        << item(604);
}

TEST_F(GpioDaemon, AScheduleSwitchedOffByAListWaitingForItsSignalDoesNotSwitch)
{
    const int now = static_cast<int>(time(nullptr) % 86400);
    if (now < 10 || now > 86400 - 60)
        GTEST_SKIP() << "too close to midnight";
    startGpio();
    const auto schedule = [&](const char* enabled) {
        return R"([{"group":0,"id":0,"text":"","type":"alarm","value":[")" + std::string(enabled)
            + R"(","on",")" + timeOfDay(now - 5) + R"("]}])";
    };
    setItem(604, "buttons", schedule("true"));
    signal(11);
    ASSERT_TRUE(waitUntil([&] { return bus().listAlarms().size() == 1; }, kWait)) << _gpio->errors();
    ASSERT_TRUE(
        waitUntil([&] { return logCount("onPropertyUpdateWebServerPhysButtonsChanged") == 1; }, kWait));

    // The owner switches the schedule off; the alarm comes before the list's signal.
    setItem(604, "buttons", schedule("false"));
    const int checks = logCount("checkSocketTimer state_db_id");
    ASSERT_TRUE(bus().fireAlarm(3, 1));
    ASSERT_TRUE(waitUntil([&] { return logCount("checkSocketTimer state_db_id") > checks; }, kWait));
    signal(11);
    ASSERT_TRUE(
        waitUntil([&] { return logCount("onPropertyUpdateWebServerPhysButtonsChanged") == 2; }, kWait));

    EXPECT_NE(ctl("relays").find("relay1 off"), std::string::npos) << ctl("relays");
    EXPECT_NE(item(900), "true");
    const auto journal = bus().journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "priority 3 1 TextId_Gpio_0007"), 0);
}

TEST_F(GpioDaemon, DisplayShowsSplashThenPagesAndSwitchesOffAndOnAgain)
{
    startGpio();
    auto blankFrame = [](const std::vector<std::string>& rows) {
        return std::all_of(
            rows.begin(), rows.end(), [](const std::string& r) { return r.find('#') == std::string::npos; });
    };
    auto blank = [&] { return blankFrame(frame()); };
    // A page counts as drawn once the panel shows something new, not blank
    // (a page clears the panel first), and holds it.
    auto nextFrame = [&](const std::vector<std::string>& previous) {
        return waitUntil(
            [&] {
                auto current = frame();
                if (current == previous || blankFrame(current))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return frame() == current;
            },
            kWait);
    };
    // The pages advance only when the test fires the page timer.
    bus().setTimeScale(10);
    mkdir(VESK_PAGES_DIR, 0755);
    setText(13, "true");
    signal(6);
    ASSERT_TRUE(waitUntil([&] { return logHas("showTextOnOLED[Mirad Company]"); }, kWait)) << _gpio->errors();
    ASSERT_TRUE(nextFrame(std::vector<std::string>(64, std::string(128, '.'))));
    EXPECT_EQ(item(601), "true");
    ctl(std::string("png ") + VESK_PAGES_DIR + "/0-splash.png");

    // Network status, local IP, date and Wi-Fi name in turn.
    setItem(605, "DisplayOled",
        veskEncry::base64Encode(
            R"({"LocalIP":true,"HotspotName":false,"WifiName":true,"TimeDate":true,)"
            R"("NetworkStatus":true,"Temperature":false,"Humidity":false,"Pressure":false,)"
            R"("IAQ":false,"PH":false,"Brightness":false})"));
    signal(10);
    ASSERT_TRUE(waitUntil([&] { return logHas("onPropertyConfigOLEDChanged"); }, kWait));
    const char* pages[] = { "1-network-status", "2-local-ip", "3-date", "4-wifi-name" };
    for (int step = 0; step < 4; ++step) {
        const char* page = pages[step];
        const auto previous = frame();
        ASSERT_TRUE(bus().fireTimer(3, 1));
        ASSERT_TRUE(waitUntil([&] { return logHas("OLED state=[" + std::to_string(step) + "]"); }, kWait));
        ASSERT_TRUE(nextFrame(previous)) << page;
        ctl(std::string("png ") + VESK_PAGES_DIR + "/" + page + ".png");
    }
    EXPECT_TRUE(logHas("showTextOnOLED[Online]"));

    // Off: the farewell, then the panel goes dark and item 601 follows.
    setText(13, "false");
    signal(6);
    ASSERT_TRUE(waitUntil([&] { return logHas("showTextOnOLED[Goodbye]"); }, kWait));
    EXPECT_TRUE(waitUntil([&] { return item(601) == "false"; }, kWait));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& timer : bus().listTimers())
                if (std::get<0>(timer) == 3 && std::get<1>(timer) == 4)
                    return true;
            return false;
        },
        kWait));
    ASSERT_TRUE(bus().fireTimer(3, 4));
    EXPECT_TRUE(waitUntil([&] { return pin(1) == 0; }, kWait));

    // And on again.
    setText(13, "true");
    signal(6);
    EXPECT_TRUE(waitUntil([&] { return item(601) == "true" && pin(1) == 1; }, kWait));
    EXPECT_TRUE(waitUntil([&] { return !blank(); }, kWait));
}

TEST_F(GpioDaemon, BuzzerLedsAndFanDriveTheirPins)
{
    // The Wi-Fi LED's timer, armed at start, would switch the LED off by
    // itself 3 s later; at this scale it does so only long after the test.
    bus().setTimeScale(10);
    startGpio();
    EXPECT_TRUE(waitUntil([&] { return pin(2) == 1; }, kWait)); // Wi-Fi LED at start

    setText(201, "true");
    signal(502);
    EXPECT_TRUE(waitUntil([&] { return pin(16) == 1; }, kWait));
    setText(201, "false");
    signal(502);
    EXPECT_TRUE(waitUntil([&] { return pin(16) == 0; }, kWait));

    signal(301);
    EXPECT_TRUE(waitUntil([&] { return pin(0) == 1; }, kWait));
    signal(300);
    EXPECT_TRUE(waitUntil([&] { return pin(0) == 0; }, kWait));
    signal(102);
    EXPECT_TRUE(waitUntil([&] { return pin(2) == 0; }, kWait));
    signal(103);
    EXPECT_TRUE(waitUntil([&] { return pin(2) == 1; }, kWait));

    // The fan's pulses show on pin 7 at 75 degrees.
    setText(5, R"({"CPUTemperature":75})");
    setText(200, "true");
    signal(501);
    EXPECT_TRUE(waitUntil([&] { return pin(7) == 1; }, kWait));
    setText(200, "false");
    signal(501);
    ASSERT_TRUE(waitUntil([&] { return logHas("onPropertyUpdateFanEnabled enableFan=0"); }, kWait));
    EXPECT_TRUE(waitUntil([&] { return pin(7) == 0; }, kWait));
}

TEST_F(GpioDaemon, FanStartsAbove60DegreesAndASecondSwitchOnOnlyResets)
{
    startGpio();
    // At most 60 degrees the fan goes off again at once; from 61 it runs.
    switchFan(true, 60);
    ASSERT_TRUE(waitUntil([&] { return logHas("cpuTemperature=60"); }, kWait));
    EXPECT_TRUE(fanStaysOff());
    switchFan(false);
    switchFan(true, 61);
    EXPECT_TRUE(fanRuns());

    // Switched on while on: only the start is forgotten, the fan keeps
    // running whatever the temperature; the next switch-on reads it again.
    switchFan(true, 55);
    EXPECT_FALSE(logHas("cpuTemperature=55"));
    EXPECT_TRUE(fanRuns());
    switchFan(true);
    ASSERT_TRUE(waitUntil([&] { return logHas("cpuTemperature=55"); }, kWait));
    EXPECT_TRUE(fanStaysOff());
}

TEST_F(GpioDaemon, Signal503ReportsTheStoredSensors)
{
    startGpio();
    setText(3,
        R"({"deviceID":"d","deviceName":"n","deviceType":"t","transportType":"ws","accessPoint":"a",)"
        R"("epochTime":5,"sensors":[)"
        R"({"Type":"BME280","Desc":["Text_id_setup_0502","Text_id_setup_0503"],"Values":[20.5,33]},)"
        R"({"Type":"BH1750","Desc":["Text_id_setup_0510"],"Values":[120]}]})");
    signal(503);
    EXPECT_TRUE(bus().waitForJournal("map 3 1 {'0x0E': <'20.50'>, '0x0F': <'33.00'>}", 1, kWaitMillis));
    EXPECT_TRUE(bus().waitForJournal("map 3 1 {'0x18': <'120.00'>}", 1, kWaitMillis));
}

TEST_F(GpioDaemon, SigtermStopsWithAllPinsLowAndAFailedCallEndsWithAnError)
{
    startGpio();
    setText(201, "true");
    signal(502);
    ASSERT_TRUE(waitUntil([&] { return pin(16) == 1; }, kWait));

    const auto begin = std::chrono::steady_clock::now();
    kill(_gpio->pid(), SIGTERM);
    EXPECT_EQ(_gpio->wait(kWait), 15) << _gpio->errors();
    const auto millis
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
              .count();
    std::cout << "veskGpio stopped " << millis << " ms after SIGTERM" << std::endl;
    for (int p : { 0, 1, 2, 7, 15, 16 })
        EXPECT_EQ(pin(p), 0) << "pin " << p;

    startGpio();
    bus().injectFailure("GetItem", 1);
    signal(500);
    EXPECT_EQ(_gpio->wait(kWait), 1) << _gpio->errors();
}

TEST_F(GpioDaemon, SensorReadingsArePublishedCollectedAndTheStalledHubRestarted)
{
    ASSERT_EQ(ctl("present 1 0x76 1").rfind("ok", 0), 0u);
    ASSERT_EQ(ctl("dev 1 0x76 set temperature 22.5").rfind("ok", 0), 0u);
    setItem(606, "DisplayOled",
        veskEncry::base64Encode(R"({"TemperatureThes":1.0,"HumidityThres":5.0,"PressureThres":100.0,)"
                                R"("IaqThres":5.0,"BrightnessThres":10.0,"pHThres":0.05,"SalinityThres":1.0,)"
                                R"("WindspeedThres":1.0})"));
    startGpio();
    setText(12, "true");
    signal(7);

    ASSERT_TRUE(waitUntil([&] { return text(3).find(R"("Type":"BME280")") != std::string::npos; }, kWait))
        << text(3);
    EXPECT_EQ(item(600), "true");
    ASSERT_TRUE(waitUntil([&] { return !mapMessagesWith("0x0E").empty(); }, kWait));
    EXPECT_EQ(mapMessagesWith("0x0E").back(), "map 3 1 {'0x0E': <'22.50'>, '0x0F': <'45.00'>}");

    // Less than the threshold: nothing new goes out.
    const size_t published = mapMessagesWith("0x0E").size();
    ctl("dev 1 0x76 set temperature 22.9");
    ASSERT_TRUE(hubScans(2));
    EXPECT_EQ(mapMessagesWith("0x0E").size(), published);
    // Past it: published with two decimals.
    ctl("dev 1 0x76 set temperature 24.25");
    ASSERT_TRUE(waitUntil([&] { return mapMessagesWith("0x0E").size() > published; }, kWait));
    EXPECT_EQ(mapMessagesWith("0x0E").back(), "map 3 1 {'0x0E': <'24.25'>, '0x0F': <'45.00'>}");

    // The hourly timer writes the averaged samples.
    ASSERT_TRUE(hubScans(1));
    ASSERT_TRUE(bus().fireTimer(3, 6));
    char month[16];
    time_t now = time(nullptr);
    struct tm local { };
    localtime_r(&now, &local);
    std::strftime(month, sizeof month, "%Y_%m", &local);
    const std::string csv = _root->path("/opt/vesk/collect/") + month + "_BME280.csv";
    EXPECT_TRUE(waitUntil(
        [&] {
            std::ifstream in(csv);
            std::string header, row;
            return std::getline(in, header) && std::getline(in, row) && header.rfind("Epoch,", 0) == 0;
        },
        kWait))
        << csv;

    // The analog outputs reach their chips.
    ASSERT_EQ(ctl("present 1 0x60 1").rfind("ok", 0), 0u);
    ASSERT_EQ(ctl("present 1 0x20 1").rfind("ok", 0), 0u);
    ASSERT_TRUE(waitUntil(
        [&] {
            return text(3).find("MCP4725") != std::string::npos
                && text(3).find("MCP23017") != std::string::npos;
        },
        kWait))
        << text(3);
    // 1.00 V of 3.3 V is code 1240 (0x4D8) in the DAC register.
    uint64_t from = std::stoull(ctl("seq 1")) + 1;
    setItem(624, "MCP4725_Volt", "1.00");
    signal(551);
    EXPECT_TRUE(waitUntil([&] { return !chipWrites(0x60, from).empty(); }, kWait));
    EXPECT_EQ(chipWrites(0x60, from), std::vector<std::string> { "40 4d 80" });
    // Each port: its direction register, then its output register.
    from = std::stoull(ctl("seq 1")) + 1;
    setItem(625, "MCP23017_PortA", R"({"A0":"true","A3":"true","A5":"false"})");
    setItem(626, "MCP23017_PortB", R"({"B7":"true"})");
    signal(553);
    // The handler is done with the bus only after all four, and the
    // simulator is stopped next.
    EXPECT_TRUE(waitUntil([&] { return chipWrites(0x20, from).size() >= 4; }, kWait));
    EXPECT_EQ(chipWrites(0x20, from), (std::vector<std::string> { "00 00", "12 09", "01 00", "13 80" }));

    // Health-check expiries that come back to back, as after a held dispatch
    // thread, make one check: the working hub is not restarted.
    auto checks = [&] { return logCount("monitorSensor preTimeStamp") + logCount("not checked"); };
    const int before = checks();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(bus().fireTimer(3, 7));
    ASSERT_TRUE(waitUntil([&] { return checks() >= before + 3; }, kWait)) << _gpio->errors();
    EXPECT_EQ(logCount("monitorSensor i2c-detect -y 1"), 0) << _gpio->errors();

    // A hub stuck in a bus transfer is restarted by the health check: two
    // checks half a period (7.5 s at this scale) apart or more find its
    // heartbeat unchanged.
    const int restarts = logCount("EnableSensor  done");
    kill(_sim.pid(), SIGSTOP);
    bool stalled = false;
    for (int i = 0; i < 6 && !stalled; ++i) {
        ASSERT_TRUE(bus().fireTimer(3, 7));
        stalled = waitUntil(
            [&] { return logCount("monitorSensor i2c-detect -y 1") >= 1; }, std::chrono::milliseconds(8000));
    }
    kill(_sim.pid(), SIGCONT);
    ASSERT_TRUE(stalled) << _gpio->errors();
    EXPECT_TRUE(waitUntil([&] { return logCount("EnableSensor  done") > restarts; }, kWait));
    EXPECT_TRUE(waitUntil([&] { return text(3).find(R"("Type":"BME280")") != std::string::npos; }, kWait));

    // Off: the list empties and every sensor key reads "N.A".
    const size_t cleared = mapMessagesWith("0x1C").size();
    setText(12, "false");
    signal(7);
    EXPECT_TRUE(waitUntil([&] { return mapMessagesWith("0x1C").size() == cleared + 1; }, kWait));
    EXPECT_NE(mapMessagesWith("0x0E").back().find("'0x0E': <'N.A'>"), std::string::npos);
    EXPECT_EQ(item(600), "false");
}

// The health check's period is 15 s at this time scale. The skip window of
// an expiry counts from the end of the last check, a restart included: a
// restart that waited for a stalled simulator is followed by the expiries
// that queued meanwhile, and the fresh hub has no reading yet.
TEST_F(GpioDaemon, AHealthCheckComesHalfAPeriodAfterTheLastEndsAndAStallRestartsTheHubOnce)
{
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume { _sim.pid() };
    ASSERT_EQ(ctl("present 1 0x76 1").rfind("ok", 0), 0u);
    startGpio();
    setText(12, "true");
    signal(7);
    ASSERT_TRUE(waitUntil([&] { return text(3).find(R"("Type":"BME280")") != std::string::npos; }, kWait))
        << text(3);
    // The hub's heartbeat is a time in seconds: one scan in a later second
    // than the daemon's start, or the first check finds it unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(hubScans(1));
    // Only the test's own expiries count: the daemon's timer is moved a day on.
    GVariant* rearmed
        = bus().call("org.vesk.Manager", "SetTimeout", g_variant_new("(iiii)", 3, 7, 3, 86400000), nullptr);
    ASSERT_NE(rearmed, nullptr);
    g_variant_unref(rearmed);

    // A check, then one expiry at 0.6 of a period after its end: checked.
    bool checked = false;
    for (int i = 0; i < 3 && !checked; ++i) {
        checked = fireHealthCheck();
        if (!checked)
            std::this_thread::sleep_for(std::chrono::seconds(8));
    }
    ASSERT_TRUE(checked) << _gpio->errors();
    ASSERT_TRUE(waitUntil([&] { return logCount("monitorSensor size=[1]") >= 1; }, kWait)) << _gpio->errors();
    const int ended = logCount("monitorSensor size=[1]");
    std::this_thread::sleep_for(std::chrono::seconds(9));
    EXPECT_TRUE(fireHealthCheck()) << _gpio->errors();
    ASSERT_TRUE(waitUntil([&] { return logCount("monitorSensor size=[1]") > ended; }, kWait))
        << _gpio->errors();

    // The simulator stops: a check half a period on finds the heartbeat
    // unchanged and restarts the hub, whose deletion holds the dispatch
    // thread until the simulator runs again, a period and more later.
    const int restarts = logCount("EnableSensor  done");
    const int detects = logCount("monitorSensor i2c-detect -y 1");
    kill(_sim.pid(), SIGSTOP);
    bool stalled = false;
    for (int i = 0; i < 3 && !stalled; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(8));
        ASSERT_TRUE(bus().fireTimer(3, 7));
        stalled = waitUntil([&] { return logCount("monitorSensor i2c-detect -y 1") > detects; },
            std::chrono::milliseconds(5000));
    }
    ASSERT_TRUE(stalled) << _gpio->errors();
    const int handled = logCount("monitorSensor preTimeStamp") + logCount("not checked");
    ASSERT_TRUE(bus().fireTimer(3, 7));
    ASSERT_TRUE(bus().fireTimer(3, 7));
    std::this_thread::sleep_for(std::chrono::seconds(16));
    kill(_sim.pid(), SIGCONT);

    ASSERT_TRUE(waitUntil([&] { return logCount("EnableSensor  done") > restarts; }, kWait))
        << _gpio->errors();
    ASSERT_TRUE(waitUntil(
        [&] { return logCount("monitorSensor preTimeStamp") + logCount("not checked") >= handled + 2; },
        kWait))
        << _gpio->errors();
    EXPECT_TRUE(waitUntil([&] { return text(3).find(R"("Type":"BME280")") != std::string::npos; }, kWait));
    EXPECT_EQ(logCount("monitorSensor i2c-detect -y 1"), detects + 1) << _gpio->errors();
    EXPECT_EQ(logCount("monitorSensor No detect sensor"), 0) << _gpio->errors();
    EXPECT_EQ(logCount("EnableSensor  done"), restarts + 1) << _gpio->errors();
}

} // namespace
