/*
 * Runs veskCli as a child process with its typed lines in a file, then checks what it printed and
 * what it left on a private D-Bus: item values, journal entries and armed alarm clocks. The
 * fixture wraps the bus calls, and runCli does one complete run from start to exit. Most tests are
 * tables in which each row resets the bus, runs the tool once and compares the traces. Since the
 * bus is shared by the tests, those resets are what keeps rows and tests apart.
 */
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The status stays -1 until the child has been waited for.
struct CliRun {
    int status = -1;
    std::string output;
};

// Runs veskCli with the given standard input and waits for its end.
CliRun runCli(const TestRoot& root, const std::string& input, std::vector<std::string> args = {})
{
    std::string inPath = root.dir() + "/cli.in", outPath = root.dir() + "/cli.out";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the child opens it.
    std::ofstream(inPath) << input;
    std::string program = programPath("cli/veskCli");
    // The lambda is the child's body. execv does not return on success, so 127 comes back only
    // when a file could not be set up or the program could not be started.
    ChildProcess cli([&] {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Standard error goes to the same file as standard output, so tests find error messages in
        // the output too.
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
            return 127;
        std::vector<char*> argv { program.data() };
        // args is a copy owned by this function, which gives execv the writable strings its
        // signature asks for.
        for (auto& arg : args)
            argv.push_back(arg.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        return 127;
    });
    CliRun run;
    run.status = cli.wait(std::chrono::seconds(60));
    // Read only after the wait, when the child can no longer add to the file.
    std::ifstream out(outPath);
    run.output.assign(std::istreambuf_iterator<char>(out), {});
    return run;
}

class VeskCliTest : public testing::Test {
protected:
    void SetUp() override
    {
        bus.reset();
        // Set in the test's own environment, which execv hands on to veskCli. TearDown removes it
        // so that later tests in this process do not inherit it.
        setenv("VESK_TIME_SCALE", "0.01", 1);
    }
    void TearDown() override { unsetenv("VESK_TIME_SCALE"); }

    // Gives the value of an item, or "<error>" when the call fails, so a failed call cannot pass
    // for an empty item.
    std::string item(int id)
    {
        GVariant* reply = bus.call("org.vesk.Manager", "GetItem", g_variant_new("(i)", id), "(ss)");
        if (!reply)
            return "<error>";
        const char *key = nullptr, *value = nullptr;
        // The & in the format borrows the strings from the reply, so the value has to be copied
        // before the reply is released.
        g_variant_get(reply, "(&s&s)", &key, &value);
        std::string result = value;
        g_variant_unref(reply);
        return result;
    }
    // A failed ASSERT here ends only this helper; the calling test records the failure and runs
    // on.
    void setItem(int id, const char* key, const char* value)
    {
        GVariant* reply
            = bus.call("org.vesk.Manager", "SetItem", g_variant_new("(iss)", id, key, value), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    // An armed clock comes back from listAlarms as app, alarm and seconds, the triple the tests
    // compare.
    void armAlarm(int app, int alarm, int seconds)
    {
        GVariant* reply = bus.call(
            "org.vesk.Manager", "SetAlarmClock", g_variant_new("(iiii)", app, alarm, 1, seconds), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    std::vector<std::string> journal() { return bus.journal(); }

    // One bus serves all the tests, which is why SetUp resets it, while each test gets a root
    // directory of its own.
    PrivateBus& bus = PrivateBus::shared();
    TestRoot root;
};

// One command's trace: the lines typed (inside a menu), and what it leaves.
struct Case {
    const char* menu;
    std::string input;
    std::vector<std::pair<int, std::string>> items; // id, value afterwards
    std::vector<std::string> journal; // entries, in order, exactly
    std::string printed; // part of the output ("" for none)
};

} // namespace

// Every row is a fresh run: the menu name, then the commands. No row types an exit, so each one
// also checks that the end of input inside a menu ends the tool with status 0.
TEST_F(VeskCliTest, EachCommandLeavesItsItemsSignalsAndMessages)
{
    // Several rows pin down odd input. A third word makes setUser print the menu's help and leave
    // item 100 empty, "setWifiEnabled abc" stores false, "setAlwaysConnect 3" stores nothing, and
    // "signalInt x" raises signal 0 just as signalInt without a number does.
    const Case cases[] = {
        // info
        { "info", "setUser a@b.c secret\ngetUser\n", { { 100, "a@b.c" } }, {}, "a@b.c,secret\n" },
        { "info", "setUser a b c\n", { { 100, "" } }, {}, "\nhelper\nback\n" },
        { "info", "setUser x\n", {}, {}, "setUser  email pass\n" },
        { "info", "setSSID only\n", {}, {}, "setSSID  ssid pass\n" },
        { "info", "setURL https://cloud.example\ngetURL\n", { { 207, "https://cloud.example" } }, {},
            "https://cloud.example\n" },
        { "info", "setTelegramURL https://tg.example\n", { { 508, "https://tg.example" } }, {}, "" },
        { "info", "setWifiEnabled abc\ngetWifiEnabled\n", { { 408, "false" } }, {}, "FALSE\n" },
        { "info", "setWifiEnabled 1\n", { { 408, "true" } }, {}, "" },
        { "info", "setSensorEnabled 1\nsetOledEnabled 0\ngetSensorEnabled\n",
            { { 600, "true" }, { 601, "false" } }, {}, "1\n" },
        { "info", "setAlwaysConnect 3\n", { { 303, "" } }, {}, "" },
        { "info", "setAlwaysConnect 2\ngetAlwaysConnect\n", { { 303, "2" } }, {}, "2\n" },
        { "info", "loadLanguage vi\ngetLanguage\n", { { 700, "vi" } }, {}, "language=[vi]\n" },
        { "info", "getFactoryDeviceId\n", {}, {},
            "Manufacturer ID:[VESK], Factory ID:[VSK-0001-A1B2C3D4E5F6]\n" },
        { "info", "setPortalHttps 1\ngetError\nsetError x\nCreateVirtualDevice\n", { { 102, "" } }, {}, "" },
        // process
        { "process", "restful on\nrestful off\nhttpd on\nhttpd off\nwebSocket on\nwebSocket off extra\n", {},
            { "signal 205", "signal 204", "signal 3", "signal 2", "signal 401", "signal 400" }, "" },
        { "process", "httpd\nhttpd maybe\n", {}, {}, "httpd  on|off \n" },
        // signal
        { "signal", "signalInt\nsignalInt 1200\nsignalInt x\n", {}, { "signal 0", "signal 1200", "signal 0" },
            "" },
        { "signal", "signalMessage\n", {}, { "priority 1 4 TextId_Net_0006" }, "" },
        { "signal", "signalMap\n", {}, { "map 1 1 {'0x00': <'true'>}" }, "" },
        // cloud
        { "cloud", "setEndpoint https://a https://b\ngetEndpoint\n", {}, {}, "https://a,https://b\n" },
        { "cloud", "getManufacturerAndFactory\n", {}, {}, "VESK,VSK-0001-A1B2C3D4E5F6\n" },
        // network
        { "network", "connect \"home\" \"secret\"\n", {}, { "signal 1" }, "" },
        { "network", "connect \"home\" \"\"\n", {}, {},
            "Example use: connect \"smarthome\" \"73915046\" \n" },
        { "network", "scan\n", {}, { "signal 200" }, "Please run `getSSID` next to acquire result.\n" },
        // httpd
        { "httpd", "setRegister true\ngetRegister\n", { { 211, "true" } }, {}, "true\n" },
        // gpio
        { "gpio", "b01\n", { { 901, "" } }, {}, "Starting relay 1 test 0 times..\n" },
        { "gpio", "bdbus00\n", {}, { "map 1 1 {'0x00': <'true'>}" }, "" },
        { "gpio", "led i=1\n", {}, { "signal 301", "signal 103", "signal 300", "signal 102" },
            "Starting LED test 1 times..\n" },
        { "gpio", "sensor\n", {}, {}, "Temp: []\nHumid: []\n" },
        // script
        { "script", "setInterval 0\nsetInterval x\n", { { 802, "" } }, {}, "" },
        { "script", "setInterval 15\ngetInterval\n", { { 802, "15" } }, {}, "15 seconds\n" },
        // support
        { "support", "enable_websocket\nwebsocket\n", { { 28, "true" } }, {}, "Websocket support\n" },
        { "support", "disable_restful\nrestful\n", { { 29, "false" } }, {}, "Restful  no support\n" },
        { "support", "enablueOnlySensor\nonlySensor\n", { { 32, "true" } }, {}, "Only sensor + No GPIO \n" },
        { "support", "central\n", {}, {}, "Local central support\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + ": " + c.input);
        bus.reset();
        // With --signal-off the tool receives no signals from the bus, so what it does follows
        // from its input alone.
        CliRun run = runCli(root, std::string(c.menu) + "\n" + c.input, { "--signal-off" });
        EXPECT_EQ(run.status, 0);
        // Only the listed items are compared; a row with an empty list makes no claim about items.
        for (const auto& [id, value] : c.items)
            EXPECT_EQ(item(id), value) << "item " << id;
        // Exact in content and order, so an empty list means that the command must raise nothing
        // at all.
        EXPECT_EQ(journal(), c.journal);
        if (!c.printed.empty()) {
            EXPECT_NE(run.output.find(c.printed), std::string::npos) << run.output;
        }
    }
}

TEST_F(VeskCliTest, ANumberOutOfRangeIsRefusedWithTheCommandsHelpLine)
{
    struct Refused {
        const char* menu;
        std::string line;
        std::string helpLine;
        int item; // unchanged (empty) afterwards, 0 for none
    };
    // Many of these numbers would turn into valid ones if cut to 32 bits: 4294967298 is 2^32 + 2
    // and would become 2, which setAlwaysConnect takes, while 4294967297 would become 1 and
    // 4294967296 would become 0. 2147483648 is one more than a signed 32-bit integer holds.
    const Refused cases[] = {
        { "script", "setInterval 99999999999", "setInterval 10\n", 802 },
        { "script", "setInterval 2147483648", "setInterval 10\n", 802 },
        { "info", "setAlwaysConnect 4294967298", "setAlwaysConnect  1/2\n", 303 },
        { "info", "setWifiEnabled 99999999999", "setWifiEnabled  1/0\n", 408 },
        { "info", "setSensorEnabled -99999999999", "setSensorEnabled  1/0\n", 600 },
        { "info", "setOledEnabled 4294967296", "setOledEnabled  1/0\n", 601 },
        { "signal", "signalInt 4294967297", "signalInt <Signal Number>\n", 0 },
        { "gpio", "b00 i=4294967297", "b00 i=<times>\n", 900 },
        { "gpio", "b01 i=99999999999", "b01 i=<times>\n", 901 },
        { "gpio", "led i=4294967297", "led i=<times>\n", 0 },
        { "gpio", "startTimer t=4294967296 state=on type=Once h=07:00:00",
            "startTimer t=<0/1> state=<on/off> type=Once h=<hour:min:second>\n", 906 },
        { "gpio", "cancelTimer t=4294967296 state=on", "cancelTimer t=<0/1> state=<on/off>\n", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + ": " + c.line);
        bus.reset();
        CliRun run = runCli(root, std::string(c.menu) + "\n" + c.line + "\n", { "--signal-off" });
        EXPECT_EQ(run.status, 0);
        // Once in the menu's help on entry, once for the refused line.
        size_t count = 0;
        // Counts each place where the help line occurs, going on one character after the last
        // find.
        for (size_t at = run.output.find(c.helpLine); at != std::string::npos;
             at = run.output.find(c.helpLine, at + 1))
            ++count;
        EXPECT_EQ(count, 2u) << run.output;
        // Rows with item 0 have no register to look at and rely on the journal, alarm and output
        // checks below.
        if (c.item) {
            EXPECT_EQ(item(c.item), "") << "item " << c.item;
        }
        EXPECT_EQ(journal(), std::vector<std::string>());
        EXPECT_TRUE(bus.listAlarms().empty());
        // The relay and LED tests announce themselves with "Starting ...", so the missing word
        // shows that none was begun.
        EXPECT_EQ(run.output.find("Starting"), std::string::npos) << run.output;
    }
}

// Each round switches the relay and switches it back, two signals a round, so 3 rounds give 6
// times signal 500. The item must end with the value it had before. Other journal entries are
// allowed, hence the count instead of an exact list.
TEST_F(VeskCliTest, RelayTestSwitchesAndRestores)
{
    setItem(900, "0x00", "false");
    CliRun run = runCli(root, "gpio\nb00 i=3\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Starting relay 0 test 3 times..\n"), std::string::npos);
    auto entries = journal();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), std::string("signal 500")), 6);
    EXPECT_EQ(item(900), "false");
}

// Each pairing of timer and state has three registers two apart: time, action, enable. Timer 0
// uses 902, 904, 906 for on and 908, 910, 912 for off; timer 1 uses the next number in each case.
// The alarm clock's number is the enable register less 900, so timer 1 with state off enables 913
// and arms clock 13.
TEST_F(VeskCliTest, ScheduleTimersAndAlarmClocks)
{
    // The action register veskGpio reads holds what the timer's state names.
    CliRun run = runCli(root, "gpio\nstartTimer t=1 state=off type=Once h=07:30:00\n");
    EXPECT_EQ(run.status, 0);
    // The enable registers of the other three pairings are written as false, not left empty.
    for (int n : { 906, 907, 912 })
        EXPECT_EQ(item(n), "false") << n;
    EXPECT_EQ(item(913), "true");
    EXPECT_EQ(item(911), "off");
    EXPECT_EQ(item(909), "07:30:00");
    auto alarms = bus.listAlarms();
    ASSERT_EQ(alarms.size(), 1u) << run.output;
    // An alarm's time counts seconds from midnight: 07:30:00 is 27000.
    EXPECT_EQ(alarms[0], std::make_tuple(16, 13, 7 * 3600 + 30 * 60));

    // The bus is not reset in between, so the cancel has the timer of the first run to remove.
    // Only clock 6 at 21600 may remain.
    runCli(root, "gpio\nstartTimer t=0 state=on type=Once h=06:00:00\ncancelTimer t=1 state=off\n");
    EXPECT_EQ(item(904), "on");
    EXPECT_EQ(item(906), "true");
    EXPECT_EQ(item(913), "false");
    alarms = bus.listAlarms();
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0], std::make_tuple(16, 6, 6 * 3600));

    // The other two timers, short forms of the state and the type, the type
    // and the time left out (the time the schedule holds stays), the ends of
    // the day.
    struct Accepted {
        std::string args;
        std::tuple<int, const char*, const char*> held; // a time register set before, 0 for none
        std::pair<int, const char*> action;
        std::pair<int, const char*> time; // afterwards
        std::tuple<int, int, int> alarm;
    };
    // A state or type may be shortened from its end: "o" counts as on, "of" as off, and "O" or
    // "Onc" as Once. With the time left out, the 06:15:00 already in register 902 is used and
    // gives 6 * 3600 + 15 * 60 = 22500. A plus sign and extra spaces are accepted, and the day
    // runs from 0 to 86399.
    const Accepted accepted[] = {
        { "t=0 state=off type=O h=05:00:00", { 0, "", "" }, { 910, "off" }, { 908, "05:00:00" },
            { 16, 12, 18000 } },
        { "t=1 state=o type=Onc h=05:00:00", { 0, "", "" }, { 905, "on" }, { 903, "05:00:00" },
            { 16, 7, 18000 } },
        { "t=0 state=on", { 902, "0x02", "06:15:00" }, { 904, "on" }, { 902, "06:15:00" }, { 16, 6, 22500 } },
        { "t=1 state=of type=Once", { 909, "0x09", "23:59:59" }, { 911, "off" }, { 909, "23:59:59" },
            { 16, 13, 86399 } },
        { "t=+1  state=on   type=Once   h=00:00:00 ", { 0, "", "" }, { 905, "on" }, { 903, "00:00:00" },
            { 16, 7, 0 } },
        { "t=0 state=off type=Once h=23:59:59", { 0, "", "" }, { 910, "off" }, { 908, "23:59:59" },
            { 16, 12, 86399 } },
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.args);
        bus.reset();
        if (std::get<0>(c.held))
            setItem(std::get<0>(c.held), std::get<1>(c.held), std::get<2>(c.held));
        runCli(root, "gpio\nstartTimer " + c.args + "\n");
        EXPECT_EQ(item(c.action.first + 2), "true"); // its enable register
        EXPECT_EQ(item(c.action.first), c.action.second);
        EXPECT_EQ(item(c.time.first), c.time.second);
        // Compared as a whole list, so a second clock armed by mistake would fail too.
        const std::vector<std::tuple<int, int, int>> alarm = { c.alarm };
        EXPECT_EQ(bus.listAlarms(), alarm);
    }

    // Thirty seconds from now, always a time of the day.
    bus.reset();
    runCli(root, "gpio\nstartAlarmClock\n");
    alarms = bus.listAlarms();
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(std::get<1>(alarms[0]), 16);
    // Thirty seconds after 23:59:45 would be 86415 without wrapping at midnight, which is no time
    // of day.
    EXPECT_LT(std::get<2>(alarms[0]), 86400);
}

// A timer setting or cancel with a type, timer, state or time the tool does
// not take, or one it cannot read whole, is refused before anything is
// written: with schedules armed for both relays, every register stays as it
// was, no signal is raised, the tool's alarm clocks stay armed and the
// refusal says what was wrong and that nothing was done.
TEST_F(VeskCliTest, ARefusedTimerCommandChangesNothing)
{
    // The stored times differ from the 08:00:00 that many refused commands carry, so a time
    // written in spite of the refusal would show.
    const std::map<int, std::pair<const char*, const char*>> armed
        = { { 900, { "0x00", "false" } }, { 901, { "0x01", "true" } }, { 902, { "0x02", "06:00:00" } },
              { 903, { "0x03", "06:30:00" } }, { 904, { "0x04", "on" } }, { 905, { "0x05", "on" } },
              { 906, { "0x06", "true" } }, { 907, { "0x07", "true" } }, { 908, { "0x08", "22:00:00" } },
              { 909, { "0x09", "22:30:00" } }, { 910, { "0x0A", "off" } }, { 911, { "0x0B", "off" } },
              { 912, { "0x0C", "true" } }, { 913, { "0x0D", "true" } } };
    // Kept in ascending order, because the list read back is sorted before the two are compared.
    const std::vector<std::tuple<int, int, int>> alarms
        = { { 16, 0, 3600 }, { 16, 6, 7200 }, { 16, 7, 10800 }, { 16, 12, 14400 }, { 16, 13, 18000 } };
    struct Refused {
        std::string line;
        std::string said; // the refusal's own words
        std::string nothing; // on the same line
        // Register 0 is not among the armed ones, so the default replaces nothing.
        std::pair<int, const char*> held = { 0, "" }; // a time register holding this instead
    };
    const std::string repeat = "Repeat is not kept: a timer runs once, then switches itself off.";
    const std::string notSet = "Nothing was set;";
    const std::string notCancelled = "Nothing was cancelled";
    const std::string noTime = "The time is left out, and the schedule holds no time of day.";
    // Rows with two mistakes fix the order of the checks: the type is judged before the timer, and
    // the timer before the state. So "t=2 ... type=Repeat" gets the Repeat message and "t=2
    // state=ON" the one about the timer. Fields are known by position, which is why a missing one
    // is reported through the word standing in its place. Case matters, and a time needs exactly
    // two digits in each part: 7:30:00 and 24:00:00 are both refused.
    const Refused cases[] = {
        { "startTimer t=0 state=off type=Repeat h=08:00:00", repeat, notSet },
        { "startTimer t=1 state=on type=R h=08:00:00", repeat, notSet },
        { "startTimer t=0 state=on type=daily h=08:00:00", repeat, notSet },
        { "startTimer t=0 state=on type=once h=08:00:00", repeat, notSet },
        { "startTimer t=2 state=on type=Repeat h=08:00:00", repeat, notSet },
        { "startTimer t=2 state=on type=Once h=08:00:00", "Timer does not exist.", notSet },
        { "startTimer t=-1 state=off type=Once h=08:00:00", "Timer does not exist.", notSet },
        { "startTimer t=5 state=on type=O h=01:00:00", "Timer does not exist.", notSet },
        { "startTimer t=0 state=ON type=Once h=08:00:00", "Timer0 does not exist.", notSet },
        { "startTimer t=0 state=offf type=Once h=08:00:00", "Timer0 does not exist.", notSet },
        { "startTimer t=1 state=On type=Once h=08:00:00", "Timer1 does not exist.", notSet },
        { "startTimer t=1 state=x", "Timer1 does not exist.", notSet },
        { "startTimer t=2 state=ON type=Once h=08:00:00", "Timer does not exist.", notSet },
        // Fields it cannot read whole.
        { "startTimer t=abc state=on type=Once h=08:00:00", "t=abc is not a whole number.", notSet },
        { "startTimer t=1x state=on type=Once h=08:00:00", "t=1x is not a whole number.", notSet },
        { "startTimer t= state=on type=Once h=08:00:00", "t= is not a whole number.", notSet },
        { "startTimer t=- state=off type=Once h=08:00:00", "t=- is not a whole number.", notSet },
        { "startTimer t=4294967296 state=on type=Once h=08:00:00", "t=4294967296 is not a timer.", notSet },
        { "startTimer state=on type=Once h=08:00:00",
            "The timer is missing: \"state=on\" stands where t= belongs.", notSet },
        { "startTimer", "The timer is missing.", notSet },
        { "startTimer t=0 type=Once h=08:00:00",
            "The state is missing: \"type=Once\" stands where state= belongs.", notSet },
        { "startTimer t=1", "The state is missing.", notSet },
        { "startTimer t=0 state= type=Once h=08:00:00", "state= is empty.", notSet },
        { "startTimer t=1 state=on type= h=08:00:00", "type= is empty.", notSet },
        { "startTimer t=0 state=off type=", "type= is empty.", notSet },
        { "startTimer t=1 state=off h=08:00:00",
            "The type is missing: \"h=08:00:00\" stands where type= belongs.", notSet },
        { "startTimer t=0 state=on type=Once h=25:61:99", "h=25:61:99 is not a time of day.", notSet },
        { "startTimer t=0 state=on type=Once h=noon", "h=noon is not a time of day.", notSet },
        { "startTimer t=1 state=off type=Once h=", "h= is not a time of day.", notSet },
        { "startTimer t=0 state=on type=Once h=24:00:00", "h=24:00:00 is not a time of day.", notSet },
        { "startTimer t=1 state=on type=Once h=23:60:00", "h=23:60:00 is not a time of day.", notSet },
        { "startTimer t=0 state=off type=Once h=23:59:60", "h=23:59:60 is not a time of day.", notSet },
        { "startTimer t=1 state=off type=Once h=7:30:00", "h=7:30:00 is not a time of day.", notSet },
        { "startTimer t=0 state=on type=Once h=x07:30:00", "h=x07:30:00 is not a time of day.", notSet },
        { "startTimer t=1 state=off type=Once h=07:30:001", "h=07:30:001 is not a time of day.", notSet },
        { "startTimer t=0 state=on type=Once h=07:30:00 pm", "\"pm\" is more than the command takes.",
            notSet },
        { "startTimer t=1 state=off type=Once", noTime, notSet, { 909, "" } },
        { "startTimer t=0 state=on", noTime, notSet, { 902, "noon" } },
        { "cancelTimer t=2 state=on", "Can not cancel timer!", notCancelled },
        { "cancelTimer t=0 state=ON", "Can not cancel timer2!", notCancelled },
        { "cancelTimer t=1 state=Off", "Can not cancel timer1!", notCancelled },
        { "cancelTimer t=abc state=on", "t=abc is not a whole number.", notCancelled },
        { "cancelTimer t=1x state=off", "t=1x is not a whole number.", notCancelled },
        { "cancelTimer t= state=on", "t= is not a whole number.", notCancelled },
        { "cancelTimer t=-99999999999 state=off", "t=-99999999999 is not a timer.", notCancelled },
        { "cancelTimer state=on", "The timer is missing: \"state=on\" stands where t= belongs.",
            notCancelled },
        { "cancelTimer", "The timer is missing.", notCancelled },
        { "cancelTimer t=0", "The state is missing.", notCancelled },
        { "cancelTimer t=1 x=on", "The state is missing: \"x=on\" stands where state= belongs.",
            notCancelled },
        { "cancelTimer t=0 state=", "state= is empty.", notCancelled },
        { "cancelTimer t=1 state=on now", "\"now\" is more than the command takes.", notCancelled },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        bus.reset();
        std::map<int, std::string> before;
        for (const auto& [id, entry] : armed) {
            // The row's own value replaces the armed one for that register, and the later
            // comparison expects the same value.
            before[id] = id == c.held.first ? c.held.second : entry.second;
            // An empty value needs no write, as the register is already empty after the reset.
            if (!before[id].empty())
                setItem(id, entry.first, before[id].c_str());
        }
        for (const auto& [app, alarm, seconds] : alarms)
            armAlarm(app, alarm, seconds);
        CliRun run = runCli(root, "gpio\n" + c.line + "\n", { "--signal-off" });
        EXPECT_EQ(run.status, 0);
        // Runs two past the last armed register, 913, so that a stray write to 914 or 915 is
        // caught; those two must read empty.
        for (int id = 900; id <= 915; ++id) {
            auto at = before.find(id);
            EXPECT_EQ(item(id), at == before.end() ? "" : at->second) << "item " << id;
        }
        EXPECT_EQ(journal(), std::vector<std::string>());
        auto left = bus.listAlarms();
        // Sorting keeps the check independent of the order in which the bus lists the clocks.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, alarms);
        const size_t said = run.output.find(c.said);
        EXPECT_NE(said, std::string::npos) << run.output;
        // Without this, substr would be called with npos as its start and throw, ending the whole
        // test instead of just this row.
        if (said == std::string::npos)
            continue;
        // Both phrases must stand on one line, the second after the first. If no newline follows,
        // the length becomes huge and substr takes the rest of the output.
        const size_t end = run.output.find('\n', said);
        EXPECT_NE(run.output.substr(said, end - said).find(c.nothing), std::string::npos) << run.output;
    }
}

TEST_F(VeskCliTest, StartTimerArmsTheToolsOwnTimer)
{
    CliRun run = runCli(root, "signal\nstartTimer\n");
    EXPECT_EQ(run.status, 0);
    // App 16 is also the one under which the tool's alarm clocks are armed. The check waits for
    // the entry instead of reading the journal once.
    EXPECT_TRUE(bus.waitForJournal("timeout 16 2"));
}

TEST_F(VeskCliTest, ScriptFromAFile)
{
    // writeFile takes a path below the test root, while the tool is given the full path from
    // root.path.
    root.writeFile("/tmp/script.txt", "(print 1)");
    CliRun run = runCli(
        root, "script\nsetScript " + root.path("/tmp/script.txt") + "\ngetScript\nsetScript /no/such\n");
    EXPECT_NE(run.output.find("(print 1)\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Cannot read /no/such"), std::string::npos);
    auto entries = journal();
    // Two setScript commands but one signal 14: the file that cannot be read must raise none.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), std::string("signal 14")), 1);
}

TEST_F(VeskCliTest, OptionsAndTheTopMenu)
{
    // Of two options the first decides: -h prints the help although --version follows, and below
    // -v prints the version although --help follows.
    CliRun help = runCli(root, "", { "-h", "--version" });
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output,
        "veskCli.out -h  --help \nveskCli.out -v  --version\n"
        "veskCli.out     --signal-off        Don't receive signals from D-Bus\n");
    CliRun version = runCli(root, "", { "-v", "--help" });
    // rfind with position 0 tries only the very start, so this asks whether the output begins with
    // the text. The date after it changes from build to build and is not compared.
    EXPECT_EQ(version.output.rfind("This file was built with:\n\t\tDate:\t", 0), 0u) << version.output;
    EXPECT_NE(version.output.find("\t\tVersion:\t1.0\n\t\tBuild type::\tRelease\n"), std::string::npos);

    const std::string topHelp
        = "\nexit\nhelper\ninfo\nprocess\nsignal\ncloud\nnetwork\nhttpd\ngpio\nscript\nsupport\n";
    CliRun top = runCli(root, "\nnonsense\n");
    EXPECT_EQ(top.status, 0);
    size_t first = top.output.find(topHelp);
    // Needs to be fatal, because the counting loop below starts from this position.
    ASSERT_NE(first, std::string::npos);
    size_t count = 0;
    for (size_t at = first; at != std::string::npos; at = top.output.find(topHelp, at + 1))
        ++count;
    EXPECT_EQ(count, 3u); // at start, for the empty line and for "nonsense"

    // exit works inside a menu as well and ends the tool at once, so the lines after it are not
    // run and signal 5 stays out of the journal.
    CliRun exit = runCli(root, "info\nexit\nsignal\nsignalInt 5\n");
    EXPECT_EQ(exit.status, 0);
    EXPECT_TRUE(journal().empty());
}

TEST_F(VeskCliTest, BadInputGetsAMessageAndNeverACrash)
{
    // A single word of 100000 characters, used as a command in two menus and as the state of a
    // timer.
    std::string huge(100000, 'x');
    // 99999999999999999999 does not fit in 64 bits either. The input ends in the middle of a
    // command, after "h=" and without a newline, so the end of input must be handled there too.
    std::string input = "info\nsetUser\nsetWifiEnabled\nsetAlwaysConnect 99999999999999999999\n" + huge
        + "\nback\nsignal\nsignalInt 99999999999999999999\nsignalInt -\n" + huge + "\nback\n"
        + "gpio\nb00 i=-5\nled i=x\nstartTimer t=\nstartTimer t=0 state=" + huge + "\ncancelTimer\n"
        + "back\nscript\nsetScript\nsetInterval -3\nback\nnetwork\nconnect \"unclosed\ncloud\nsetEndpoint a\n"
        + "gpio\nstartTimer t=1 state=on type=Once h=";
    CliRun run = runCli(root, input);
    // Only the first 2000 characters are shown on failure, as the output may contain the huge
    // words.
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 2000);
    EXPECT_NE(run.output.find("setUser  email pass\n"), std::string::npos);
    EXPECT_NE(run.output.find("Example use: connect"), std::string::npos);
    // Both numbers were refused, the one too large for setAlwaysConnect and the -3 for
    // setInterval, so their items stay empty.
    EXPECT_EQ(item(303), "");
    EXPECT_EQ(item(802), "");
}
