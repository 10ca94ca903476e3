// What changed while veskGpio was away reaches the relay at its start: a
// register written by the cloud or veskCli, a switch its last process left
// half done, a press on the board, a schedule that came due; and the start
// publishes the relays only as the board has them.
#include "RelayRoadFixture.h"

#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <thread>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Stops one traced thread of another process at a function of its program:
// at its nth entry from now, or just after it returns. Breakpoints (int3)
// that only that thread may run into (x86-64); between two stops the thread
// runs on.
class CallStop {
public:
    CallStop() = default;
    CallStop(const CallStop&) = delete;
    CallStop& operator=(const CallStop&) = delete;
    ~CallStop() { release(); }

    // Traces the thread, which runs on, its breakpoint set at the function's
    // entry already.
    bool trace(pid_t pid, pid_t tid, const std::string& program, const std::string& symbol)
    {
        _pid = pid;
        _program = program;
        if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0)
            return false;
        _tid = tid;
        const uint64_t entry = address(symbol);
        return entry && interrupt() && plant(entry) && resume();
    }

    // Runs the thread to the nth entry of the function from now: it is then
    // stopped there, before its first instruction.
    bool toEntry(const std::string& symbol, int nth, std::chrono::milliseconds timeout)
    {
        const uint64_t entry = address(symbol);
        if (!entry)
            return false;
        for (int hits = 0; hits < nth; ++hits) {
            if (!(_word && _planted == entry)) {
                if ((!_stopped && !interrupt()) || (_at && !stepOver()) || !plant(entry))
                    return false;
            }
            if ((_stopped && !resume()) || !waitForTrap(entry, timeout))
                return false;
            _at = entry;
        }
        return true;
    }

    // Runs the thread until the function returns (from the entry it is
    // stopped at, else from its next entry): it is then stopped just after.
    bool toReturn(const std::string& symbol, std::chrono::milliseconds timeout)
    {
        if (_at != address(symbol) && !toEntry(symbol, 1, timeout))
            return false;
        user_regs_struct regs {};
        if (ptrace(PTRACE_GETREGS, _tid, nullptr, &regs) != 0)
            return false;
        errno = 0;
        const uint64_t back = static_cast<uint64_t>(ptrace(PTRACE_PEEKDATA, _tid, regs.rsp, nullptr));
        if (errno != 0 || !stepOver() || !plant(back) || !resume() || !waitForTrap(back, timeout))
            return false;
        _at = 0;
        return true;
    }

    void release()
    {
        if (_tid <= 0)
            return;
        if (!_stopped && _word)
            interrupt();
        if (_word)
            ptrace(PTRACE_POKETEXT, _tid, _planted, *_word);
        HeldThread::letGo(_tid);
        _tid = 0;
    }

    pid_t tid() const { return _tid; }

private:
    uint64_t address(const std::string& symbol)
    {
        std::ifstream in(_program, std::ios::binary);
        const std::string image((std::istreambuf_iterator<char>(in)), {});
        if (image.size() < sizeof(Elf64_Ehdr))
            return 0;
        const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
        uint64_t base = 0;
        if (header->e_type == ET_DYN) {
            std::ifstream maps("/proc/" + std::to_string(_pid) + "/maps");
            const std::string real = std::filesystem::canonical(_program).string();
            for (std::string line; !base && std::getline(maps, line);)
                if (line.size() > real.size()
                    && line.compare(line.size() - real.size(), real.size(), real) == 0)
                    base = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
            if (!base)
                return 0;
        }
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
        for (int i = 0; i < header->e_shnum; ++i) {
            if (sections[i].sh_type != SHT_SYMTAB)
                continue;
            const char* names = image.data() + sections[sections[i].sh_link].sh_offset;
            const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
            for (size_t n = 0; n < sections[i].sh_size / sizeof(Elf64_Sym); ++n)
                if (symbol == names + symbols[n].st_name && symbols[n].st_value)
                    return base + symbols[n].st_value;
        }
        return 0;
    }
    bool interrupt()
    {
        int status = 0;
        _stopped = ptrace(PTRACE_INTERRUPT, _tid, nullptr, nullptr) == 0
            && waitpid(_tid, &status, __WALL) == _tid && WIFSTOPPED(status);
        return _stopped;
    }
    bool resume()
    {
        _stopped = ptrace(PTRACE_CONT, _tid, nullptr, nullptr) != 0;
        return !_stopped;
    }
    // One instruction on from where it stands (its breakpoint taken out).
    bool stepOver()
    {
        int status = 0;
        if (ptrace(PTRACE_SINGLESTEP, _tid, nullptr, nullptr) != 0 || waitpid(_tid, &status, __WALL) != _tid
            || !WIFSTOPPED(status))
            return false;
        _at = 0;
        return true;
    }
    bool plant(uint64_t at)
    {
        errno = 0;
        const long original = ptrace(PTRACE_PEEKTEXT, _tid, at, nullptr);
        if (errno != 0)
            return false;
        _word = original;
        _planted = at;
        return ptrace(PTRACE_POKETEXT, _tid, at, (original & ~0xffL) | 0xcc) == 0;
    }
    // Waits for the breakpoint at `at`, takes it out and sets the thread
    // back to its instruction.
    bool waitForTrap(uint64_t at, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t got = waitpid(_tid, &status, __WALL | WNOHANG);
            if (got == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (got != _tid || !WIFSTOPPED(status))
                return false;
            _stopped = true;
            user_regs_struct regs {};
            if (WSTOPSIG(status) == SIGTRAP && ptrace(PTRACE_GETREGS, _tid, nullptr, &regs) == 0
                && regs.rip == at + 1) {
                if (ptrace(PTRACE_POKETEXT, _tid, at, *_word) != 0)
                    return false;
                _word.reset();
                regs.rip = at;
                return ptrace(PTRACE_SETREGS, _tid, nullptr, &regs) == 0;
            }
            // Any other stop: let the thread go on, without the signal.
            resume();
        }
        return false;
    }

    pid_t _pid = 0;
    pid_t _tid = 0;
    std::string _program;
    bool _stopped = false;
    uint64_t _at = 0; // the entry it is stopped at
    uint64_t _planted = 0;
    std::optional<long> _word;
};

class RelayRestart : public RelayRoad {
protected:
    std::string recordPath() const { return _root->path("/opt/vesk/config/relays.state"); }
    nlohmann::json readRecord()
    {
        std::ifstream in(recordPath());
        return nlohmann::json::parse(in, nullptr, false);
    }
    // Waits until the record holds the relay states given; empty when it
    // does, else what it holds.
    std::string recordHolds(const std::string& relay1, const std::string& relay2)
    {
        nlohmann::json record;
        const bool held = waitUntil(
            [&] {
                record = readRecord();
                const nlohmann::json registers
                    = record.is_object() ? record.value("registers", nlohmann::json()) : nlohmann::json();
                return registers.is_array() && registers.size() > 1 && registers[0] == relay1
                    && registers[1] == relay2;
            },
            kWait);
        return held ? ""
                    : "the record holds the registers "
                + (record.is_object() ? record.value("registers", nlohmann::json()) : record).dump();
    }

    // Waits until veskGpio has handled every signal sent before: the expiry
    // of a probe timer, fired now, comes after them.
    bool gpioCaughtUp()
    {
        const std::string probe = "onPropertyUpdateTimeOut::appId=[3] and id=[99]";
        const int handled = logCount(probe);
        GVariant* armed = bus().call(
            "org.vesk.Manager", "SetTimeout", g_variant_new("(iiii)", 3, 99, 3, 86400000), nullptr);
        if (!armed)
            return false;
        g_variant_unref(armed);
        return bus().fireTimer(3, 99) && waitUntil([&] { return logCount(probe) > handled; }, kWait);
    }
    bool setItem(int id, const std::string& key, const std::string& value)
    {
        GVariant* reply = bus().call(
            "org.vesk.Manager", "SetItem", g_variant_new("(iss)", id, key.c_str(), value.c_str()), nullptr);
        if (!reply)
            return false;
        g_variant_unref(reply);
        return true;
    }

    // GETs the list, sets the schedules given (group, id → value) and POSTs
    // it: true when acknowledged.
    bool postSchedules(const std::map<std::pair<int, int>, std::vector<std::string>>& schedules)
    {
        nlohmann::json list = buttons();
        size_t found = 0;
        for (nlohmann::json& button : list) {
            auto at = schedules.find({ button.value("group", -1), button.value("id", -1) });
            if (at != schedules.end() && button.value("type", "") == "alarm") {
                button["value"] = at->second;
                ++found;
            }
        }
        return found == schedules.size()
            && httpRequest(_port, "POST", "/api/v1/device/buttons", {}, list.dump()).body
            == R"({ "returnCodeName": "Ok", "returnCode": 1 })";
    }

    // The schedule entry (group, id) of item 604.
    nlohmann::json storedSchedule(int group, int id)
    {
        const nlohmann::json list = nlohmann::json::parse(item(604), nullptr, false);
        if (list.is_array())
            for (const nlohmann::json& button : list)
                if (button.value("type", "") == "alarm" && button.value("group", -1) == group
                    && button.value("id", -1) == id)
                    return button.value("value", nlohmann::json());
        return nullptr;
    }

    bool alarmArmed(int alarm, int seconds)
    {
        for (const auto& [app, id, at] : bus().listAlarms())
            if (app == 3 && id == alarm && at == seconds)
                return true;
        return false;
    }

    // The rows of this month's energy file (the hub's clock is UTC here).
    std::vector<std::string> energyRows()
    {
        char month[16];
        const time_t now = time(nullptr);
        struct tm local { };
        localtime_r(&now, &local);
        std::strftime(month, sizeof month, "%Y_%m", &local);
        std::ifstream in(_root->path("/opt/vesk/energy/") + "/" + month + "_Energy.csv");
        std::vector<std::string> rows;
        for (std::string line; std::getline(in, line);)
            rows.push_back(line);
        if (!rows.empty())
            rows.erase(rows.begin());
        return rows;
    }

    std::vector<std::string> journalFrom(size_t from)
    {
        auto entries = bus().journal();
        return from < entries.size() ? std::vector<std::string>(entries.begin() + from, entries.end())
                                     : std::vector<std::string> {};
    }

    // UTC seconds of the day, after midnight has passed when fewer than
    // `margin` seconds of the day are left.
    static int secondsOfDayWithMargin(int margin)
    {
        time_t now = time(nullptr);
        if (now % 86400 > 86400 - margin) {
            std::this_thread::sleep_for(std::chrono::seconds(86400 - now % 86400 + 1));
            now = time(nullptr);
        }
        return static_cast<int>(now % 86400);
    }
    static std::string timeOfDay(int seconds)
    {
        seconds = (seconds % 86400 + 86400) % 86400;
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
        return text;
    }
};

} // namespace

// (1) The cloud's set-params call (item 900 or 901, then signal 500) while
// veskGpio is down or starting stands: the start does not write the older
// list back over it.
TEST_F(RelayRestart, ARegisterSwitchWhileVeskGpioIsDownOrInItsFirstSecondReachesTheRelay)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    enum class When { WhileDown, WhileStoppedJustAfterItAppeared, AfterTheStart };
    struct Case {
        const char* name;
        int group;
        When when;
    };
    const Case cases[] = { { "relay 1 while down", 0, When::WhileDown },
        { "relay 2 with the new process stopped just after it appeared", 1,
            When::WhileStoppedJustAfterItAppeared },
        { "relay 1 0.3 s after the start", 0, When::AfterTheStart },
        { "relay 2 while down", 1, When::WhileDown } };
    std::string state[2] = { "false", "false" };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state[c.group] = state[c.group] == "true" ? "false" : "true";
        _gpio->stop(SIGKILL);
        switch (c.when) {
        case When::WhileDown:
            ASSERT_TRUE(registerSwitch(c.group, state[c.group]));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            launchGpio();
            break;
        case When::WhileStoppedJustAfterItAppeared:
            launchGpio();
            kill(_gpio->pid(), SIGSTOP);
            ASSERT_TRUE(registerSwitch(c.group, state[c.group]));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(_gpio->pid(), SIGCONT);
            break;
        case When::AfterTheStart:
            launchGpio();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_TRUE(registerSwitch(c.group, state[c.group]));
            break;
        }
        ASSERT_EQ(settlesAt(state[0], state[1]), "") << _gpio->errors();
    }
}

// (2) veskCli's startTimer while veskGpio is down: its schedule registers
// stand, item 604 shows them and the schedule's alarm clock is armed.
TEST_F(RelayRestart, AScheduleStartedByVeskCliWhileVeskGpioIsDownStands)
{
    startGpio();
    startHttpd();
    ASSERT_TRUE(postSchedules({ { { 0, 0 }, { "false", "off", "08:00:00" } } }));
    ASSERT_TRUE(waitUntil([&] { return item(902) == "08:00:00" && item(906) == "false"; }, kWait))
        << _gpio->errors();
    ASSERT_EQ(settlesAt("false", "false"), "");
    _gpio->stop(SIGKILL);

    ChildProcess cli({ "/bin/sh", "-c",
                         "printf 'gpio\\nstartTimer t=0 state=on type=Once h=07:00:00\\n' | "
                             + programPath("cli/veskCli") },
        options({}));
    ASSERT_EQ(cli.wait(std::chrono::seconds(60)), 0) << cli.errors();
    ASSERT_EQ(item(906), "true");
    ASSERT_EQ(item(902), "07:00:00");

    launchGpio();
    EXPECT_TRUE(waitUntil([&] { return alarmArmed(1, 7 * 3600); }, std::chrono::seconds(30)))
        << _gpio->errors();
    EXPECT_TRUE(waitUntil(
        [&] {
            return storedSchedule(0, 0) == nlohmann::json::array({ "true", "on", "07:00:00" });
        },
        kWait))
        << item(604);
    EXPECT_EQ(settlesAt("false", "false"), "");
    EXPECT_EQ(item(906), "true");
    EXPECT_EQ(item(904), "on");
    EXPECT_EQ(item(902), "07:00:00");
}

// (3) veskGpio killed between the signal-11 handler's register write and its
// relay command (held there: the poller, held inside a relay read, keeps the
// relay part busy): the next start switches the relay.
TEST_F(RelayRestart, AKillBetweenTheHandlersRegisterWriteAndItsRelayCommandLosesNoSwitch)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    HeldThread dispatch;
    ASSERT_EQ(holdDispatchThread(dispatch), "") << _gpio->errors();
    HeldThread poller;
    ASSERT_EQ(holdPollerInRelay1Read(poller, dispatch.tid()), "") << _gpio->errors();
    dispatch.release();

    ASSERT_TRUE(postRelay(0, "true"));
    ASSERT_TRUE(waitUntil([&] { return item(900) == "true"; }, kWait)) << _gpio->errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NE(ctl("relays").find("relay1 off"), std::string::npos)
        << "the relay was switched before the kill";

    // The held thread dies with the process; its tracer reaps it.
    ASSERT_EQ(kill(_gpio->pid(), SIGKILL), 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            int status = 0;
            return waitpid(poller.tid(), &status, __WALL | WNOHANG) != 0;
        },
        kWait));
    poller.release();
    _gpio->stop(SIGKILL);

    launchGpio();
    EXPECT_EQ(settlesAt("true", "false"), "") << _gpio->errors();
}

// (4) veskGpio killed inside a press report, just after the first of its
// two writes (item 604 and the relay's register; the poller stopped on
// return from that manager call): the next start keeps the press, with the
// record and with none it can use.
TEST_F(RelayRestart, AnEndInsideAPressReportKeepsThePress)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    ASSERT_EQ(cancelRelayLook(), "");
    const std::pair<const char*, const char*> cases[] = {
        { "the record kept", "true" },
        { "the record removed", "false" },
        { "the record unreadable", "true" },
        { "the record marked out of date", "false" },
    };
    for (const auto& [name, pressed] : cases) {
        SCOPED_TRACE(name);
        HeldThread held;
        ASSERT_EQ(holdPollerInRelay1Read(held, 0), "") << _gpio->errors();
        const pid_t poller = held.tid();
        held.release();
        CallStop afterFirstWrite;
        ASSERT_TRUE(afterFirstWrite.trace(_gpio->pid(), poller, programPath("gpio/veskGpio"),
            "_ZN17DbusManagerClient7setItemEiRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_"));
        ASSERT_EQ(ctl("press 1"), "ok\n");
        ASSERT_TRUE(afterFirstWrite.toReturn(
            "_ZN17DbusManagerClient7setItemEiRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_",
            kWait))
            << _gpio->errors();
        const bool registerWritten = item(900) == pressed;
        const bool listWritten = valueText(nlohmann::json::parse(item(604), nullptr, false), 0) == pressed;
        ASSERT_NE(registerWritten, listWritten) << "the report was not cut between its writes";

        ASSERT_EQ(kill(_gpio->pid(), SIGKILL), 0);
        ASSERT_TRUE(waitUntil(
            [&] {
                int status = 0;
                return waitpid(poller, &status, __WALL | WNOHANG) != 0;
            },
            kWait));
        afterFirstWrite.release();
        _gpio->stop(SIGKILL);
        if (std::string(name) == "the record removed") {
            ASSERT_EQ(unlink(recordPath().c_str()), 0);
        } else if (std::string(name) == "the record unreadable") {
            std::ofstream(recordPath(), std::ios::trunc) << "{";
        } else if (std::string(name) == "the record marked out of date") {
            ASSERT_TRUE(setItem(612, "RelayRecordStale", "true"));
        }

        launchGpio();
        EXPECT_EQ(settlesAt(pressed, "false"), "") << _gpio->errors();
        ASSERT_EQ(cancelRelayLook(), "");
    }
}

// (5) Schedules set while veskGpio is down: the one whose minute is running
// at its start runs once and is switched off; one whose minute has passed
// does not run and stays enabled.
TEST_F(RelayRestart, AScheduleDueWhileVeskGpioIsDownRunsAtItsStartWithinItsMinute)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    _gpio->stop(SIGKILL);
    // The hub has no time zone: schedules are read in UTC.
    const int now = secondsOfDayWithMargin(120);
    ASSERT_TRUE(postSchedules({ { { 0, 0 }, { "true", "on", timeOfDay(now + 1) } },
        { { 1, 0 }, { "true", "on", timeOfDay(now - 90) } } }));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const size_t mark = bus().journal().size();
    const uint64_t from = lastSeq() + 1;

    launchGpio();
    EXPECT_EQ(settlesAt("true", "false"), "") << _gpio->errors();
    EXPECT_EQ(item(906), "false");
    EXPECT_EQ(item(907), "true");
    EXPECT_EQ(storedSchedule(0, 0), nlohmann::json::array({ "false", "on", timeOfDay(now + 1) }))
        << item(604);
    const auto entries = journalFrom(mark);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "priority 3 1 TextId_Gpio_0007"), 1);
    const auto frames = boardFrames(from);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "01 00 01"), 1);
    EXPECT_FALSE(alarmArmed(1, (now + 1) % 86400));
}

// (6) A start after the board's relays were switched off while veskGpio was
// down publishes nothing of their old state: no text 6, item 604, map
// message or energy row says "on".
TEST_F(RelayRestart, AStartPublishesNothingStale)
{
    startGpio();
    startHttpd();
    ASSERT_TRUE(postRelay(0, "true"));
    ASSERT_TRUE(postRelay(1, "true"));
    ASSERT_EQ(settlesAt("true", "true"), "");
    _gpio->stop(SIGKILL);
    ASSERT_EQ(ctl("relay 1 off"), "ok\n");
    ASSERT_EQ(ctl("relay 2 off"), "ok\n");
    GVariant* reply
        = bus().call("org.vesk.Manager", "SetText", g_variant_new("(isi)", 6, "unset", 5), nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    const size_t rows = energyRows().size();
    const size_t mark = bus().journal().size();

    // What text 6 and item 604 show while veskGpio starts.
    std::set<std::string> texts;
    std::set<std::string> stored;
    std::atomic<bool> sampling { true };
    std::thread sampler([&] {
        while (sampling) {
            texts.insert(text(6));
            const nlohmann::json list = nlohmann::json::parse(item(604), nullptr, false);
            stored.insert(valueText(list, 0) + valueText(list, 1));
        }
    });
    launchGpio();
    const std::string found = settlesAt("false", "false");
    sampling = false;
    sampler.join();
    ASSERT_EQ(found, "") << _gpio->errors();

    for (const std::string& seen : texts)
        EXPECT_TRUE(seen == "unset" || seen == switchState("false", "false"))
            << veskEncry::base64Decode(seen);
    for (const std::string& seen : stored)
        EXPECT_TRUE(seen == "truetrue" || seen == "falsefalse") << seen;
    for (const std::string& entry : journalFrom(mark))
        EXPECT_EQ(entry.find("'true'"), std::string::npos) << entry;
    const auto after = energyRows();
    ASSERT_GT(after.size(), rows);
    for (size_t i = rows; i < after.size(); ++i)
        EXPECT_EQ(after[i].substr(after[i].find(',')), ",0,0") << after[i];
}

// (7) A record that cannot be read whole (or whose marked list is no text)
// counts as none, with one log line:
// a list posted while veskGpio was down is then the owner's wish, as on a
// first start; the start writes a whole record again.
TEST_F(RelayRestart, AnUnreadableRecordCountsAsNone)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    std::string record;
    ASSERT_TRUE(waitUntil(
        [&] {
            std::ifstream in(recordPath());
            record.assign(std::istreambuf_iterator<char>(in), {});
            return !record.empty();
        },
        kWait))
        << "no record at " << recordPath();
    nlohmann::json marked = nlohmann::json::parse(record, nullptr, false);
    ASSERT_TRUE(marked.is_object()) << record;
    marked["shown"] = 604;
    const std::pair<const char*, std::string> cases[]
        = { { "text", "not a record" }, { "cut short", record.substr(0, record.size() / 2) }, { "empty", "" },
              { "binary", std::string("\0\xff\x01", 3) }, { "a shown list that is no text", marked.dump() } };
    std::string state = "false";
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(std::string("record: ") + name);
        _gpio->stop(SIGKILL);
        std::ofstream(recordPath(), std::ios::trunc | std::ios::binary) << content;
        state = state == "true" ? "false" : "true";
        ASSERT_TRUE(postRelay(0, state));
        launchGpio();
        EXPECT_EQ(settlesAt(state, "false"), "") << _gpio->errors();
        EXPECT_EQ(logCount("is unreadable or cut short: taken as none"), 1) << _gpio->errors();
        std::ifstream in(recordPath());
        const std::string rewritten((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(nlohmann::json::parse(rewritten, nullptr, false).is_object()) << rewritten;
    }
}

// (8) A press of one relay while veskGpio is down, and a list posted
// meanwhile that switches the other relay only: the pressed relay stays as
// pressed. Both relays.
TEST_F(RelayRestart, APressWhileDownStandsBesideAWaitingListForTheOtherRelay)
{
    startGpio();
    startHttpd();
    for (int pressed : { 0, 1 }) {
        SCOPED_TRACE("relay " + std::to_string(pressed + 1) + " pressed");
        ASSERT_TRUE(postRelay(0, "false"));
        ASSERT_TRUE(postRelay(1, "false"));
        ASSERT_EQ(settlesAt("false", "false"), "") << _gpio->errors();
        _gpio->stop(SIGKILL);
        const std::string relay = "relay" + std::to_string(pressed + 1);
        ASSERT_EQ(ctl("press " + std::to_string(pressed + 1)), "ok\n");
        ASSERT_NE(ctl("relays").find(relay + " on"), std::string::npos) << ctl("relays");
        ASSERT_TRUE(postRelay(1 - pressed, "true"));
        launchGpio();
        EXPECT_EQ(settlesAt("true", "true"), "") << _gpio->errors();
    }
}

// (9) A poller report that lands between signal 11's reads of the registers
// and its publish (the handler stopped just after its reads, the poller let
// go with a press to report): text 6 still equals the board.
TEST_F(RelayRestart, APollerReportBetweenSignal11sReadsAndItsPublishLeavesText6EqualToTheBoard)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    HeldThread dispatch;
    ASSERT_EQ(holdDispatchThread(dispatch), "") << _gpio->errors();
    const pid_t dispatchTid = dispatch.tid();
    HeldThread poller;
    ASSERT_EQ(holdPollerInRelay1Read(poller, dispatchTid), "") << _gpio->errors();
    ASSERT_EQ(ctl("press 1"), "ok\n");
    dispatch.release();

    // A list that switches no relay: its handler reads the registers and
    // publishes them without waiting for the held poller.
    CallStop afterReads;
    ASSERT_TRUE(afterReads.trace(_gpio->pid(), dispatchTid, programPath("gpio/veskGpio"),
        "_ZNK17RelayStateRecords13readRegistersB5cxx11Ev"));
    ASSERT_TRUE(postSchedules({ { { 1, 1 }, { "false", "off", "09:30:00" } } }));
    ASSERT_TRUE(afterReads.toReturn("_ZNK17RelayStateRecords13readRegistersB5cxx11Ev", kWait))
        << _gpio->errors();
    ASSERT_EQ(item(900), "false");

    poller.release();
    // The report goes ahead if nothing keeps it out.
    waitUntil([&] { return item(900) == "true"; }, std::chrono::milliseconds(1000));
    afterReads.release();
    EXPECT_EQ(settlesAt("true", "false"), "") << _gpio->errors();
}

// (10) A register written without its signal 500 (item 900 or 901 switched
// as the cloud does, its signal lost), then another event at which veskGpio
// looks at the relays, its periodic look cancelled: at that event the relay
// reaches the register and every side agrees with the board; a restart
// keeps it.
TEST_F(RelayRestart, ARegisterWrittenWithoutItsSignalReachesTheRelayAtTheNextEvent)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    ASSERT_EQ(cancelRelayLook(), "");

    // A schedule hours ahead: its alarm clock fired early runs nothing.
    const int at = (secondsOfDayWithMargin(120) + 3 * 3600) % 86400;
    ASSERT_TRUE(postSchedules({ { { 0, 0 }, { "true", "on", timeOfDay(at) } } }));
    ASSERT_TRUE(waitUntil([&] { return alarmArmed(1, at); }, kWait)) << _gpio->errors();
    // A list whose relay 1 says what its register already does: the list
    // changes no register of relay 1.
    auto postBoth = [&](const std::string& state) {
        nlohmann::json list = buttons();
        for (nlohmann::json& button : list)
            if (button.value("type", "") == "button")
                button["value"] = nlohmann::json::array({ state });
        return httpRequest(_port, "POST", "/api/v1/device/buttons", {}, list.dump()).body
            == R"({ "returnCodeName": "Ok", "returnCode": 1 })";
    };
    struct Case {
        const char* name;
        int group; // of the register written
        const char* state;
        std::function<bool()> event;
        const char* relay1;
        const char* relay2;
    };
    const Case cases[] = {
        { "relay 1, then a press of relay 2", 0, "true", [&] { return ctl("press 2") == "ok\n"; }, "true",
            "true" },
        { "relay 1, then a list switching both relays off", 0, "false", [&] { return postBoth("false"); },
            "false", "false" },
        { "relay 2, then an alarm clock whose schedule is not due", 1, "true",
            [&] { return bus().fireAlarm(3, 1); }, "false", "true" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setItem(900 + c.group, c.group == 0 ? "0x00" : "0x01", c.state));
        ASSERT_TRUE(c.event());
        EXPECT_EQ(settlesAt(c.relay1, c.relay2), "") << _gpio->errors();
    }

    _gpio->stop(SIGKILL);
    launchGpio();
    EXPECT_EQ(settlesAt("false", "true"), "") << _gpio->errors();
}

// (14) A register written without its signal 500, or a list without its
// signal 11, and nothing else happens: veskGpio's look within a minute
// applies it.
TEST_F(RelayRestart, ARegisterOrListWrittenWithoutItsSignalIsAppliedWithinAMinute)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    bool armed = false;
    for (const auto& [app, timer, mode, millis] : bus().listTimers())
        armed = armed || (app == 3 && timer == kRelayLookTimer && mode == 3 && millis > 0 && millis <= 60000);
    ASSERT_TRUE(armed) << "no look armed at least once a minute";

    ASSERT_TRUE(setItem(900, "0x00", "true"));
    EXPECT_EQ(settlesAt("true", "false", std::chrono::seconds(90)), "") << _gpio->errors();
    EXPECT_TRUE(bus().waitForJournal("map 3 1 {'0x00': <'true'>}", 1, 15000))
        << "the switch was not sent as a map message";

    nlohmann::json list = buttons();
    for (nlohmann::json& button : list)
        if (button.value("group", -1) == 1 && button.value("type", "") == "button")
            button["value"] = nlohmann::json::array({ "true" });
    ASSERT_TRUE(setItem(604, "buttons", list.dump()));
    EXPECT_EQ(settlesAt("true", "true", std::chrono::seconds(90)), "") << _gpio->errors();
}

// (15) A register written without its signal 500 (its writer ended
// between the two), then signal 11 before any other look: a bare one, or the
// owner's POST of the other relay built from the API's list, which still
// shows the relay as it was. The register stands on every side.
TEST_F(RelayRestart, ARegisterWrittenWithoutItsSignalStandsAtTheNextSignal11)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    ASSERT_EQ(cancelRelayLook(), "");
    struct Case {
        const char* name;
        int group; // of the register written
        bool postOther;
    };
    const Case cases[] = {
        { "item 900, then a bare signal 11", 0, false },
        { "item 901, then a bare signal 11", 1, false },
        { "item 900, then a POST of relay 2", 0, true },
        { "item 901, then a POST of relay 1", 1, true },
    };
    std::string states[2] = { "false", "false" };
    auto flip = [](const std::string& state) { return state == "true" ? "false" : "true"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        states[c.group] = flip(states[c.group]);
        ASSERT_TRUE(setItem(900 + c.group, c.group == 0 ? "0x00" : "0x01", states[c.group]));
        if (c.postOther) {
            const int other = 1 - c.group;
            states[other] = flip(states[other]);
            ASSERT_TRUE(postRelay(other, states[other]));
        } else {
            GVariant* reply = bus().call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", 11), "(b)");
            ASSERT_NE(reply, nullptr);
            g_variant_unref(reply);
        }
        EXPECT_EQ(settlesAt(states[0], states[1]), "") << _gpio->errors();
    }
}

// (16) Item 604 written without its signal 11, arming a schedule some
// seconds ahead: the look that applies it (the periodic look, or an alarm
// clock's look) arms its alarm clock too, and the schedule runs at its time.
TEST_F(RelayRestart, AScheduleInAListWrittenWithoutItsSignalRunsAtItsTime)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    // An alarm clock hours ahead, whose look runs no schedule.
    const int later = (secondsOfDayWithMargin(300) + 3 * 3600) % 86400;
    ASSERT_TRUE(postSchedules({ { { 0, 1 }, { "true", "off", timeOfDay(later) } } }));
    ASSERT_TRUE(waitUntil([&] { return alarmArmed(2, later); }, kWait)) << _gpio->errors();
    struct Case {
        const char* name;
        int group; // the schedule's relay; its "on" schedule
        int alarm;
        int enabled; // item
        bool lookCancelled; // before the list is written: only the alarm clock's look applies it
        std::function<bool()> look;
        const char* relay1;
        const char* relay2;
    };
    const Case cases[] = {
        { "the periodic look", 0, 1, 906, false, [&] { return bus().fireTimer(3, kRelayLookTimer); }, "true",
            "false" },
        { "an alarm clock's look", 1, 3, 907, true, [&] { return bus().fireAlarm(3, 2); }, "true", "true" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lookCancelled) {
            ASSERT_EQ(cancelRelayLook(), "");
        }
        const int at = (secondsOfDayWithMargin(240) + 45) % 86400;
        nlohmann::json list = buttons();
        for (nlohmann::json& button : list)
            if (button.value("type", "") == "alarm" && button.value("group", -1) == c.group
                && button.value("id", -1) == 0)
                button["value"] = nlohmann::json::array({ "true", "on", timeOfDay(at) });
        ASSERT_TRUE(setItem(604, "buttons", list.dump()));
        ASSERT_TRUE(c.look());
        // Armed whenever it was applied, until it ran.
        ASSERT_TRUE(waitUntil([&] { return alarmArmed(c.alarm, at); }, kWait))
            << "the schedule is shown armed, its alarm clock is not: item " << c.enabled << " "
            << item(c.enabled) << ": " << _gpio->errors();
        EXPECT_TRUE(waitUntil([&] { return item(c.enabled) == "false"; }, std::chrono::seconds(45 + 90)))
            << "the schedule did not run: " << _gpio->errors();
        EXPECT_EQ(settlesAt(c.relay1, c.relay2), "") << _gpio->errors();
    }
}

// (17) A register holding another word for off than "false", written
// without its signal: driving reads it as off, which the relay already is.
// Presses of the other relay neither drive it nor send it again and again.
TEST_F(RelayRestart, ARegisterHoldingAnotherWordForOffIsNotDrivenAtEveryPublish)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    ASSERT_EQ(cancelRelayLook(), "");
    std::string relay2 = "false";
    for (const char* word : { "", "FALSE" }) {
        SCOPED_TRACE(std::string("item 900 \"") + word + "\"");
        const size_t mark = bus().journal().size();
        const int driven = logCount("relay1: register");
        ASSERT_TRUE(setItem(900, "0x00", word));
        for (int press = 0; press < 2; ++press) {
            ASSERT_EQ(ctl("press 2"), "ok\n");
            relay2 = relay2 == "true" ? "false" : "true";
            ASSERT_TRUE(waitUntil([&] { return sides(1).all(relay2); }, kWait)) << describe(sides(1));
        }
        EXPECT_LE(logCount("relay1: register") - driven, 1) << _gpio->errors();
        const auto entries = journalFrom(mark);
        EXPECT_LE(std::count_if(entries.begin(), entries.end(),
                      [](const std::string& entry) { return entry.find("'0x00'") != std::string::npos; }),
            1);
        EXPECT_NE(ctl("relays").find("relay1 off"), std::string::npos);
        ASSERT_TRUE(setItem(900, "0x00", "false"));
    }
}

// (18) A schedule's registers (items 902, 904 and 906) written without
// their signal 500, then signal 11 or another look: a POST of the other relay
// built from the API's list, which still shows the schedule as it was; a
// POST that changes the schedule too (both changed); a bare signal 11; a
// press of the other relay. The registers stand, the list shows them, and
// the alarm clock follows them.
TEST_F(RelayRestart, AScheduleWrittenWithoutItsSignalStandsAtTheNextSignal11)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    ASSERT_EQ(cancelRelayLook(), "");
    const int now = secondsOfDayWithMargin(120);
    // Filled in where they were empty without a signal, as veskTransport
    // writes its defaults: no switch, and the owner's first POST is applied.
    ASSERT_TRUE(setItem(906, "0x06", "false"));
    ASSERT_TRUE(setItem(904, "0x04", "off"));
    ASSERT_TRUE(setItem(902, "0x02", "00:00"));
    ASSERT_TRUE(postSchedules({ { { 0, 0 }, { "false", "off", timeOfDay(now + 2 * 3600) } } }));
    ASSERT_TRUE(waitUntil([&] { return item(902) == timeOfDay(now + 2 * 3600); }, kWait)) << _gpio->errors();
    ASSERT_TRUE(gpioCaughtUp()) << _gpio->errors();
    struct Case {
        const char* name;
        int at; // seconds of the day
        std::vector<std::string> registers; // enabled, action, time
        std::function<bool()> event;
    };
    const Case cases[] = {
        { "a POST of relay 2", now + 3 * 3600, { "true", "on", timeOfDay(now + 3 * 3600) },
            [&] { return postRelay(1, "true"); } },
        { "a POST of the schedule", now + 4 * 3600, { "true", "off", timeOfDay(now + 4 * 3600) },
            [&] {
                return postSchedules({ { { 0, 0 }, { "true", "on", timeOfDay(now + 5 * 3600) } } });
            } },
        { "a press of relay 2", now + 6 * 3600, { "true", "on", timeOfDay(now + 6 * 3600) },
            [&] { return ctl("press 2") == "ok\n"; } },
        { "a bare signal 11", now + 7 * 3600, { "false", "on", timeOfDay(now + 7 * 3600) },
            [&] {
                GVariant* reply
                    = bus().call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", 11), "(b)");
                if (reply)
                    g_variant_unref(reply);
                return reply != nullptr;
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setItem(906, "0x06", c.registers[0]));
        ASSERT_TRUE(setItem(904, "0x04", c.registers[1]));
        ASSERT_TRUE(setItem(902, "0x02", c.registers[2]));
        ASSERT_TRUE(c.event());
        EXPECT_TRUE(waitUntil([&] { return storedSchedule(0, 0) == nlohmann::json(c.registers); }, kWait))
            << "item 604 holds " << storedSchedule(0, 0).dump() << ": " << _gpio->errors();
        EXPECT_EQ((std::vector<std::string> { item(906), item(904), item(902) }), c.registers);
        if (c.registers[0] == "true") {
            EXPECT_TRUE(waitUntil([&] { return alarmArmed(1, c.at % 86400); }, kWait))
                << "the schedule is shown armed, its alarm clock is not";
        } else {
            EXPECT_TRUE(waitUntil(
                [&] {
                    for (const auto& [app, id, at] : bus().listAlarms())
                        if (app == 3 && id == 1)
                            return false;
                    return true;
                },
                kWait))
                << "the schedule is shown off, its alarm clock is still armed";
        }
    }
}

// A list written without its signal 11 that switches an armed schedule off,
// applied by a look (the periodic look; an alarm clock's look, the periodic
// look cancelled): the schedule's alarm clock is cancelled, and at its time
// the schedule does not run. Relay 1's schedule, then relay 2's.
TEST_F(RelayRestart, AScheduleSwitchedOffInAListWrittenWithoutItsSignalDoesNotRunAtItsTime)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    // An alarm clock hours ahead, whose look runs no schedule.
    const int later = (secondsOfDayWithMargin(300) + 3 * 3600) % 86400;
    ASSERT_TRUE(postSchedules({ { { 0, 1 }, { "true", "off", timeOfDay(later) } } }));
    ASSERT_TRUE(waitUntil([&] { return alarmArmed(2, later); }, kWait)) << _gpio->errors();
    // Both rows' times clear of midnight.
    secondsOfDayWithMargin(300);
    struct Case {
        const char* name;
        int group; // the schedule's relay; its first schedule
        int alarm;
        int enabled; // item
        bool lookCancelled; // before the list is written: only the alarm clock's look applies it
        std::function<bool()> look;
    };
    const Case cases[] = {
        { "the periodic look", 0, 1, 906, false, [&] { return bus().fireTimer(3, kRelayLookTimer); } },
        { "an alarm clock's look", 1, 3, 907, true, [&] { return bus().fireAlarm(3, 2); } },
    };
    const size_t mark = bus().journal().size();
    time_t lastDue = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lookCancelled) {
            ASSERT_EQ(cancelRelayLook(), "");
        }
        // Due far enough ahead for the row to be done before its time.
        const time_t due = time(nullptr) + 90;
        const int at = static_cast<int>(due % 86400);
        lastDue = due;
        ASSERT_TRUE(postSchedules({ { { c.group, 0 }, { "true", "on", timeOfDay(at) } } }));
        ASSERT_TRUE(waitUntil([&] { return alarmArmed(c.alarm, at); }, kWait)) << _gpio->errors();
        ASSERT_TRUE(gpioCaughtUp()) << _gpio->errors();
        nlohmann::json list = buttons();
        for (nlohmann::json& button : list)
            if (button.value("type", "") == "alarm" && button.value("group", -1) == c.group
                && button.value("id", -1) == 0)
                button["value"] = nlohmann::json::array({ "false", "on", timeOfDay(at) });
        ASSERT_TRUE(setItem(604, "buttons", list.dump()));
        ASSERT_TRUE(c.look());
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const auto& [app, id, seconds] : bus().listAlarms())
                    if (app == 3 && id == c.alarm)
                        return false;
                return true;
            },
            kWait))
            << "the schedule is switched off, its alarm clock is still armed: " << _gpio->errors();
        ASSERT_LT(time(nullptr), due) << "the look was seen only at or after the schedule's time "
                                      << timeOfDay(at) << ": its not running would prove nothing";
        EXPECT_EQ(item(c.enabled), "false");
    }

    // Past their time: neither ran.
    ASSERT_TRUE(waitUntil([&] { return time(nullptr) > lastDue + 10; }, std::chrono::seconds(90 + 30)));
    ASSERT_TRUE(gpioCaughtUp()) << _gpio->errors();
    EXPECT_EQ(settlesAt("false", "false"), "") << _gpio->errors();
    EXPECT_EQ(item(906), "false");
    EXPECT_EQ(item(907), "false");
    const auto entries = journalFrom(mark);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "priority 3 1 TextId_Gpio_0007"), 0);
}

// A schedule's action and time registers filled in where they were empty
// (its enabled register was set), without their signal, as another program
// writes its defaults: the list still shows them empty. They stand at the
// owner's POSTs of the other relay built from the API's list, at a list of
// the other relay written without its signal and applied by a press, and at
// veskGpio's start when they were filled in while it was down.
TEST_F(RelayRestart, ScheduleRegistersFilledInWhereTheyWereEmptyStand)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    ASSERT_EQ(cancelRelayLook(), "");
    auto key = [](int id) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02X", id - 900);
        return std::string(text);
    };
    // A list of the API whose relay 1 says on, written without its signal 11.
    auto writeRelay1OnWithoutSignal = [&] {
        nlohmann::json list = buttons();
        for (nlohmann::json& button : list)
            if (button.value("group", -1) == 0 && button.value("type", "") == "button")
                button["value"] = nlohmann::json::array({ "true" });
        return setItem(604, "buttons", list.dump());
    };
    struct Case {
        const char* name;
        std::pair<int, int> schedule; // group (relay), id
        int enabled, action, time; // items
        bool whileDown; // filled in while veskGpio is down; the event is its start
        std::function<bool()> event;
        const char* relay1;
        const char* relay2;
    };
    const Case cases[] = {
        { "relay 1's first schedule, then two POSTs of relay 2", { 0, 0 }, 906, 904, 902, false,
            [&] { return postRelay(1, "true") && postRelay(1, "false"); }, "false", "false" },
        { "relay 2's second schedule, then relay 1's list without its signal and a press of relay 2",
            { 1, 1 }, 913, 911, 909, false,
            [&] { return writeRelay1OnWithoutSignal() && ctl("press 2") == "ok\n"; }, "true", "true" },
        { "relay 2's first schedule, while veskGpio is down, then its start", { 1, 0 }, 907, 905, 903, true,
            [&] {
                launchGpio();
                return true;
            },
            "true", "true" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The schedule set, its action and time empty, and published.
        ASSERT_TRUE(setItem(c.enabled, key(c.enabled), "false"));
        ASSERT_TRUE(setItem(c.action, key(c.action), ""));
        ASSERT_TRUE(setItem(c.time, key(c.time), ""));
        GVariant* reply = bus().call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", 500), "(b)");
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
        ASSERT_TRUE(waitUntil(
            [&] {
                return storedSchedule(c.schedule.first, c.schedule.second)
                    == nlohmann::json::array({ "false", "off", "00:00:00" });
            },
            kWait))
            << item(604);
        ASSERT_TRUE(gpioCaughtUp()) << _gpio->errors();
        if (c.whileDown)
            _gpio->stop(SIGKILL);

        ASSERT_TRUE(setItem(c.action, key(c.action), "on"));
        ASSERT_TRUE(setItem(c.time, key(c.time), "07:30:00"));
        ASSERT_TRUE(c.event());
        ASSERT_EQ(settlesAt(c.relay1, c.relay2), "") << _gpio->errors();
        ASSERT_TRUE(gpioCaughtUp()) << _gpio->errors();
        EXPECT_EQ((std::vector<std::string> { item(c.enabled), item(c.action), item(c.time) }),
            (std::vector<std::string> { "false", "on", "07:30:00" }))
            << _gpio->errors();
    }
}

// A schedule's registers written without their signal 500, then one
// look and nothing else (the periodic look cancelled, fired by hand): the
// periodic look, with a list waiting too; an alarm clock whose schedule is
// not due; a press of relay 2; a bare signal 11 after registers filled in
// where they were empty. Item 604 and the API show the registers, the
// schedule's alarm clock is armed or cancelled as they say, and the owner's
// POST of the schedule after that look is applied. A look with nothing
// written publishes and arms nothing.
TEST_F(RelayRestart, AScheduleWrittenWithoutItsSignalIsSeenAtEveryLook)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    ASSERT_EQ(cancelRelayLook(), "");
    const int now = secondsOfDayWithMargin(120);
    // Hours ahead: no schedule runs during the test.
    auto later = [&](int hours) { return timeOfDay(now + hours * 3600); };
    // Items and alarm clock of a schedule (group, id); values: enabled,
    // action, time.
    auto items = [](std::pair<int, int> s) {
        const int first = 900 + s.first + 6 * s.second;
        return std::vector<int> { first + 6, first + 4, first + 2 };
    };
    auto alarmOf = [](std::pair<int, int> s) { return 1 + s.second + 2 * s.first; };
    auto registers = [&](std::pair<int, int> s) {
        std::vector<std::string> values;
        for (int id : items(s))
            values.push_back(item(id));
        return values;
    };
    auto apiSchedule = [&](std::pair<int, int> s) {
        const nlohmann::json list = buttons();
        if (list.is_array())
            for (const nlohmann::json& button : list)
                if (button.value("type", "") == "alarm" && button.value("group", -1) == s.first
                    && button.value("id", -1) == s.second)
                    return button.value("value", nlohmann::json());
        return nlohmann::json();
    };
    // Armed at the time when enabled, else not armed.
    auto alarmFollows = [&](std::pair<int, int> s, const std::vector<std::string>& values) {
        std::optional<int> armedAt;
        for (const auto& [app, id, at] : bus().listAlarms())
            if (app == 3 && id == alarmOf(s))
                armedAt = at;
        if (values[0] != "true")
            return !armedAt;
        const int at = std::stoi(values[2].substr(0, 2)) * 3600 + std::stoi(values[2].substr(3, 2)) * 60
            + std::stoi(values[2].substr(6, 2));
        return armedAt == at;
    };
    auto periodicLook = [&] {
        GVariant* armed = bus().call("org.vesk.Manager", "SetTimeout",
            g_variant_new("(iiii)", 3, kRelayLookTimer, 1, 86400000), nullptr);
        if (armed)
            g_variant_unref(armed);
        return armed && bus().fireTimer(3, kRelayLookTimer);
    };

    // Relay 1's schedules and relay 2's first set by the owner; relay 2's
    // second left empty.
    const std::map<std::pair<int, int>, std::vector<std::string>> owners = {
        { { 0, 0 }, { "false", "on", later(1) } },
        { { 0, 1 }, { "true", "off", later(2) } },
        { { 1, 0 }, { "true", "on", later(3) } },
    };
    ASSERT_TRUE(postSchedules(owners));
    for (const auto& [s, values] : owners)
        ASSERT_TRUE(waitUntil(
            [&, s = s, values = values] { return registers(s) == values && alarmFollows(s, values); }, kWait))
            << _gpio->errors();
    ASSERT_EQ(registers({ 1, 1 }), (std::vector<std::string> { "", "", "" }));
    ASSERT_TRUE(gpioCaughtUp()) << _gpio->errors();

    {
        SCOPED_TRACE("nothing written, the periodic look");
        const std::string list = item(604);
        const auto alarms = bus().listAlarms();
        const std::string look = "onPropertyUpdateTimeOut::appId=[3] and id=[9]";
        const int looked = logCount(look);
        const int armed = logCount("startAlarmClock id[");
        const int published = logCount("current1:");
        ASSERT_TRUE(periodicLook());
        ASSERT_TRUE(gpioCaughtUp()) << _gpio->errors();
        ASSERT_EQ(logCount(look), looked + 1);
        EXPECT_EQ(item(604), list);
        EXPECT_EQ(bus().listAlarms(), alarms);
        EXPECT_EQ(logCount("startAlarmClock id["), armed) << _gpio->errors();
        EXPECT_EQ(logCount("current1:"), published) << _gpio->errors();
    }

    // Item 604 written without its signal 11: the API's list with relay 2
    // switched off.
    auto listWithRelay2Off = [&] {
        nlohmann::json list = buttons();
        for (nlohmann::json& button : list)
            if (button.value("group", -1) == 1 && button.value("type", "") == "button")
                button["value"] = nlohmann::json::array({ "false" });
        return setItem(604, "buttons", list.dump());
    };
    struct Case {
        const char* name;
        std::pair<int, int> schedule; // group (relay), id
        std::vector<std::string> written; // enabled, action, time
        std::function<bool()> look;
        std::vector<std::string> posted; // by the owner after the look
        const char* relay2; // after the look
    };
    const Case cases[] = {
        { "relay 2's second, filled in where empty, then a bare signal 11", { 1, 1 },
            { "true", "off", later(4) },
            [&] {
                GVariant* reply
                    = bus().call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", 11), "(b)");
                if (reply)
                    g_variant_unref(reply);
                return reply != nullptr;
            },
            { "false", "off", later(4) }, "false" },
        { "relay 1's first switched on, then the periodic look", { 0, 0 }, { "true", "on", later(5) },
            periodicLook, { "true", "off", later(6) }, "false" },
        { "relay 1's first switched off, then the periodic look", { 0, 0 }, { "false", "off", later(6) },
            periodicLook, { "true", "on", later(7) }, "false" },
        { "relay 2's first, its time only, then the periodic look", { 1, 0 }, { "true", "on", later(8) },
            periodicLook, { "false", "on", later(8) }, "false" },
        { "relay 1's second, its action only, then an alarm clock not due", { 0, 1 },
            { "true", "on", later(2) }, [&] { return bus().fireAlarm(3, 1); }, { "false", "on", later(9) },
            "false" },
        { "relay 1's first switched off, then a press of relay 2", { 0, 0 }, { "false", "on", later(7) },
            [&] { return ctl("press 2") == "ok\n"; }, { "true", "on", later(10) }, "true" },
        { "relay 1's second, then the periodic look with a list waiting", { 0, 1 },
            { "true", "off", later(11) }, [&] { return listWithRelay2Off() && periodicLook(); },
            { "false", "off", later(11) }, "false" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row's POST handled to its end: its own arming, which
        // reads the schedules' registers, does not take this row's writes.
        ASSERT_TRUE(gpioCaughtUp()) << _gpio->errors();
        const std::vector<int> ids = items(c.schedule);
        for (size_t i = 0; i < ids.size(); ++i) {
            char key[8];
            std::snprintf(key, sizeof key, "0x%02X", ids[i] - 900);
            ASSERT_TRUE(setItem(ids[i], key, c.written[i]));
        }
        ASSERT_TRUE(c.look());
        const nlohmann::json written(c.written);
        EXPECT_TRUE(
            waitUntil([&] { return storedSchedule(c.schedule.first, c.schedule.second) == written; }, kWait))
            << "item 604 holds " << storedSchedule(c.schedule.first, c.schedule.second).dump() << ": "
            << _gpio->errors();
        EXPECT_EQ(apiSchedule(c.schedule), written);
        EXPECT_TRUE(waitUntil([&] { return alarmFollows(c.schedule, c.written); }, kWait))
            << "the alarm clock does not follow the registers";
        EXPECT_EQ(registers(c.schedule), c.written);
        EXPECT_EQ(settlesAt("false", c.relay2), "") << _gpio->errors();

        ASSERT_TRUE(postSchedules({ { c.schedule, c.posted } }));
        EXPECT_TRUE(waitUntil(
            [&] {
                return registers(c.schedule) == c.posted
                    && storedSchedule(c.schedule.first, c.schedule.second) == nlohmann::json(c.posted);
            },
            kWait))
            << "the owner's POST was not applied: " << _gpio->errors();
        EXPECT_TRUE(waitUntil([&] { return alarmFollows(c.schedule, c.posted); }, kWait))
            << "the alarm clock does not follow the POST";
    }
}

// Relay 1's first schedule and, the mirror, relay 2's second written
// into their registers without their signal 500, due some seconds ahead,
// with only the periodic look to see them: both run at their time.
TEST_F(RelayRestart, AScheduleWrittenWithoutItsSignalRunsAtItsTimeAfterThePeriodicLook)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    ASSERT_EQ(cancelRelayLook(), "");
    // Far enough ahead for the writes and the look to be done before it.
    secondsOfDayWithMargin(300);
    const time_t due = time(nullptr) + 90;
    const int at = static_cast<int>(due % 86400);
    ASSERT_TRUE(setItem(902, "0x02", timeOfDay(at)));
    ASSERT_TRUE(setItem(904, "0x04", "on"));
    ASSERT_TRUE(setItem(906, "0x06", "true"));
    ASSERT_TRUE(setItem(909, "0x09", timeOfDay(at)));
    ASSERT_TRUE(setItem(911, "0x0B", "on"));
    ASSERT_TRUE(setItem(913, "0x0D", "true"));
    GVariant* armed = bus().call(
        "org.vesk.Manager", "SetTimeout", g_variant_new("(iiii)", 3, kRelayLookTimer, 1, 86400000), nullptr);
    ASSERT_NE(armed, nullptr);
    g_variant_unref(armed);
    ASSERT_TRUE(bus().fireTimer(3, kRelayLookTimer));

    ASSERT_TRUE(waitUntil([&] { return alarmArmed(1, at) && alarmArmed(4, at); }, kWait))
        << "the schedules' alarm clocks were not armed: " << _gpio->errors();
    ASSERT_LT(time(nullptr), due) << "the alarm clocks were seen armed only at or after their time "
                                  << timeOfDay(at) << ": the schedules might not run";
    // Not before its time.
    if (time(nullptr) < due - 2) {
        EXPECT_EQ(sides(0).board + sides(1).board, "falsefalse") << "switched before its time";
    }
    EXPECT_TRUE(waitUntil(
        [&] { return item(906) == "false" && item(913) == "false"; }, std::chrono::seconds(90 + 90)))
        << "the schedules did not run: " << _gpio->errors();
    EXPECT_EQ(settlesAt("true", "true"), "") << _gpio->errors();
}

// A POST switching a relay on while another program writes "true" into
// its register without signal 500, the write landing after signal 11's
// handler drove the relays it found undriven and before it applies the
// entry (the handler stopped on return from its read of the registers): the
// relay follows the entry. Relay 1, then relay 2.
TEST_F(RelayRestart, AListEntryDrivesTheRelayWhoseRegisterAlreadyHoldsIt)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    HeldThread dispatch;
    ASSERT_EQ(holdDispatchThread(dispatch), "") << _gpio->errors();
    const pid_t dispatchTid = dispatch.tid();
    dispatch.release();
    std::string state[2] = { "false", "false" };
    for (int group : { 0, 1 }) {
        SCOPED_TRACE("relay " + std::to_string(group + 1));
        CallStop afterReads;
        ASSERT_TRUE(afterReads.trace(_gpio->pid(), dispatchTid, programPath("gpio/veskGpio"),
            "_ZNK17RelayStateRecords13readRegistersB5cxx11Ev"));
        ASSERT_TRUE(postRelay(group, "true"));
        ASSERT_TRUE(afterReads.toReturn("_ZNK17RelayStateRecords13readRegistersB5cxx11Ev", kWait))
            << _gpio->errors();
        ASSERT_TRUE(setItem(900 + group, group == 0 ? "0x00" : "0x01", "true"));
        ASSERT_EQ(sides(group).board, "false") << "the relay was switched before the register was written";
        afterReads.release();
        state[group] = "true";
        EXPECT_EQ(settlesAt(state[0], state[1]), "") << _gpio->errors();
    }
}

// (11) An enabled schedule that nothing changed while veskGpio was down,
// whose alarm clock the manager no longer holds: the start arms it again.
TEST_F(RelayRestart, TheStartArmsAnUnchangedSchedulesAlarmClockAgain)
{
    startGpio();
    startHttpd();
    const int at = (secondsOfDayWithMargin(120) + 3 * 3600) % 86400;
    ASSERT_TRUE(postSchedules({ { { 0, 0 }, { "true", "on", timeOfDay(at) } } }));
    ASSERT_TRUE(waitUntil([&] { return alarmArmed(1, at); }, kWait)) << _gpio->errors();
    ASSERT_TRUE(waitUntil(
        [&] {
            std::ifstream in(recordPath());
            const std::string record((std::istreambuf_iterator<char>(in)), {});
            return record.find(timeOfDay(at)) != std::string::npos;
        },
        kWait))
        << "the schedule was not recorded";
    _gpio->stop(SIGKILL);

    GVariant* reply
        = bus().call("org.vesk.Manager", "SetAlarmClock", g_variant_new("(iiii)", 3, 1, 2, 0), nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    ASSERT_FALSE(alarmArmed(1, at));

    launchGpio();
    EXPECT_TRUE(waitUntil([&] { return alarmArmed(1, at); }, std::chrono::seconds(30))) << _gpio->errors();
    EXPECT_EQ(item(906), "true");
}

namespace {

// The tests mount a small file system for the relay record. In a mount
// namespace of this process's own, taken before any thread starts, no mount
// outlives the process; veskGpio started from here shares it.
[[maybe_unused]] const bool gPrivateMounts
    = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;

// Sets or clears a file's or folder's immutable flag: empty when done, else why not.
std::string setImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return path + ": " + std::strerror(errno);
    int flags = 0;
    std::string error;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        error = path + ": flags not read: " + std::strerror(errno);
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    if (error.empty() && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
        error = path + ": flags not set: " + std::strerror(errno);
    ::close(fd);
    return error;
}

// How the relay record's saves are refused. The last two refuse writes in
// opt/vesk as well, while the manager's state takes them.
enum class Refusal { ImmutableFile, ImmutableFolder, FullDisk, ReadOnlyOptVesk, ImmutableOptVeskAndConfig };

std::string refusalName(const testing::TestParamInfo<Refusal>& info)
{
    switch (info.param) {
    case Refusal::ImmutableFile:
        return "ImmutableFile";
    case Refusal::ImmutableFolder:
        return "ImmutableFolder";
    case Refusal::FullDisk:
        return "FullDisk";
    case Refusal::ReadOnlyOptVesk:
        return "ReadOnlyOptVesk";
    case Refusal::ImmutableOptVeskAndConfig:
        return "ImmutableOptVeskAndConfig";
    }
    return "";
}

void PrintTo(Refusal refusal, std::ostream* out)
{
    *out << refusalName(testing::TestParamInfo<Refusal>(refusal, 0));
}

class UnwritableRecord : public RelayRestart, public testing::WithParamInterface<Refusal> {
protected:
    std::string configPath() const { return _root->path("/opt/vesk/config"); }
    std::string optPath() const { return _root->path("/opt/vesk"); }

    void TearDown() override
    {
        allowWrites();
        _httpd.reset();
        _gpio.reset();
        if (_mounted)
            ::umount2(configPath().c_str(), MNT_DETACH);
        RelayRestart::TearDown();
    }

    // veskGpio and veskHttpd up, both relays off, a record saved; the
    // record's folder on a small file system of its own for a full disk.
    void start()
    {
        if (GetParam() == Refusal::FullDisk) {
            ASSERT_TRUE(gPrivateMounts) << "no mount namespace of its own";
            std::filesystem::create_directories(configPath());
            ASSERT_EQ(::mount("tmpfs", configPath().c_str(), "tmpfs", 0, "size=256k"), 0)
                << std::strerror(errno);
            _mounted = true;
        }
        startGpio();
        startHttpd();
        ASSERT_EQ(settlesAt("false", "false"), "");
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(recordPath()); }, kWait))
            << "no record at " << recordPath();
    }

    void refuseWrites()
    {
        switch (GetParam()) {
        case Refusal::ImmutableFile:
            ASSERT_EQ(setImmutable(recordPath(), true), "");
            break;
        case Refusal::ImmutableFolder:
            ASSERT_EQ(setImmutable(configPath(), true), "");
            break;
        case Refusal::FullDisk: {
            std::ofstream filler(configPath() + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), block.size()) && filler.flush()) { }
            break;
        }
        case Refusal::ReadOnlyOptVesk:
            ASSERT_TRUE(gPrivateMounts) << "no mount namespace of its own";
            ASSERT_EQ(::mount(optPath().c_str(), optPath().c_str(), nullptr, MS_BIND, nullptr), 0)
                << std::strerror(errno);
            _readOnly = true;
            ASSERT_EQ(
                ::mount(nullptr, optPath().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
            break;
        case Refusal::ImmutableOptVeskAndConfig:
            ASSERT_EQ(setImmutable(configPath(), true), "");
            ASSERT_EQ(setImmutable(optPath(), true), "");
            break;
        }
    }

    void allowWrites()
    {
        if (_readOnly)
            ::umount2(optPath().c_str(), MNT_DETACH);
        _readOnly = false;
        setImmutable(recordPath(), false);
        setImmutable(configPath(), false);
        setImmutable(optPath(), false);
        std::filesystem::remove(configPath() + "/filler");
    }

    // Relay 2 switched on by a POST while the record cannot be saved, then
    // veskGpio killed.
    void switchRelay2OnUnrecordedThenKill()
    {
        refuseWrites();
        ASSERT_TRUE(postRelay(1, "true"));
        ASSERT_EQ(settlesAt("false", "true"), "") << _gpio->errors();
        _gpio->stop(SIGKILL);
    }

    bool _mounted = false;
    bool _readOnly = false;
};

// The rules of veskGpio's start, each held from outside: records, registers,
// lists and presses as a crash or another program leaves them.
class RelayStartRules : public RelayRestart {
protected:
    void writeRecord(const nlohmann::json& record)
    {
        std::ofstream(recordPath(), std::ios::trunc) << record.dump();
    }
    // Runs veskCli with these lines on its standard input: empty when it
    // ended well, else its output. What it printed goes to `printed`.
    std::string runCli(const std::string& lines, std::string* printed = nullptr)
    {
        ChildProcess cli(
            { "/bin/sh", "-c", "printf '" + lines + "' | " + programPath("cli/veskCli") }, options({}));
        const int status = cli.wait(std::chrono::seconds(60));
        if (printed)
            *printed = cli.output();
        return status == 0 ? "" : "veskCli ended with " + std::to_string(status) + ": " + cli.errors();
    }
    bool setText(int id, const std::string& value)
    {
        GVariant* reply = bus().call("org.vesk.Manager", "SetText",
            g_variant_new("(isi)", id, value.c_str(), static_cast<int>(value.size())), nullptr);
        if (!reply)
            return false;
        g_variant_unref(reply);
        return true;
    }
};

} // namespace

// (12) A press while veskGpio is down, after a switch it could not record:
// the press stands. Saves that keep failing log one line, the save that
// works again another, and the record then serves the next start again.
TEST_P(UnwritableRecord, APressWhileDownStands)
{
    start();
    switchRelay2OnUnrecordedThenKill();
    ASSERT_EQ(ctl("press 2"), "ok\n");
    ASSERT_NE(ctl("relays").find("relay2 off"), std::string::npos) << ctl("relays");
    launchGpio();
    EXPECT_EQ(settlesAt("false", "false"), "") << _gpio->errors();

    // A full disk takes a save again once the old record is gone.
    if (GetParam() != Refusal::FullDisk) {
        ASSERT_TRUE(postRelay(0, "true"));
        ASSERT_EQ(settlesAt("true", "false"), "") << _gpio->errors();
        EXPECT_EQ(logCount("not written"), 1) << _gpio->errors();
        allowWrites();
        ASSERT_TRUE(postRelay(0, "false"));
        ASSERT_EQ(settlesAt("false", "false"), "") << _gpio->errors();
        EXPECT_TRUE(waitUntil([&] { return logCount("written again") > 0; }, kWait)) << _gpio->errors();
        ASSERT_TRUE(postRelay(1, "true"));
        ASSERT_EQ(settlesAt("false", "true"), "") << _gpio->errors();
        EXPECT_EQ(logCount("written again"), 1) << _gpio->errors();
        EXPECT_EQ(logCount("not written"), 1) << _gpio->errors();
    }
    allowWrites();

    // A register switched while veskGpio is down reaches the relay only
    // through a record that is taken as one.
    ASSERT_EQ(recordHolds("false", GetParam() == Refusal::FullDisk ? "false" : "true"), "");
    _gpio->stop(SIGKILL);
    ASSERT_TRUE(registerSwitch(0, "true"));
    ASSERT_TRUE(registerSwitch(1, "false"));
    launchGpio();
    EXPECT_EQ(settlesAt("true", "false"), "") << _gpio->errors();
}

// (13) A list POSTed while veskGpio is down, after a switch it could not
// record: the list is applied.
TEST_P(UnwritableRecord, AListPostedWhileDownIsApplied)
{
    start();
    switchRelay2OnUnrecordedThenKill();
    ASSERT_TRUE(postRelay(1, "false"));
    launchGpio();
    EXPECT_EQ(settlesAt("false", "false"), "") << _gpio->errors();
}

INSTANTIATE_TEST_SUITE_P(Refusals, UnwritableRecord,
    testing::Values(Refusal::ImmutableFile, Refusal::ImmutableFolder, Refusal::FullDisk,
        Refusal::ReadOnlyOptVesk, Refusal::ImmutableOptVeskAndConfig),
    refusalName);

// The out-of-date mark (item 612) found at a start, with the record kept or
// gone: the first save that works (the start's, a press's) clears it, so the
// next start takes the record again and a register switched while veskGpio
// was down stands. Relay 1 pressed and relay 2's register switched, then
// the mirror.
TEST_F(RelayStartRules, TheOutOfDateMarkFoundAtTheStartGoesAtTheFirstSaveThatWorks)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    struct Case {
        const char* name;
        bool recordKept;
        int pressed; // the relay pressed; the other one's register is switched
    };
    const Case cases[] = { { "the record kept, relay 1 pressed", true, 0 },
        { "the record gone, relay 2 pressed", false, 1 } };
    std::string state[2] = { "false", "false" };
    auto flip = [](const std::string& s) { return s == "true" ? "false" : "true"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(recordHolds(state[0], state[1]), "");
        _gpio->stop(SIGKILL);
        ASSERT_TRUE(setItem(612, "RelayRecordStale", "true"));
        if (!c.recordKept) {
            ASSERT_EQ(unlink(recordPath().c_str()), 0);
        }
        launchGpio();
        ASSERT_EQ(settlesAt(state[0], state[1]), "") << _gpio->errors();
        ASSERT_EQ(ctl("press " + std::to_string(c.pressed + 1)), "ok\n");
        state[c.pressed] = flip(state[c.pressed]);
        ASSERT_EQ(settlesAt(state[0], state[1]), "") << _gpio->errors();
        ASSERT_EQ(recordHolds(state[0], state[1]), "");
        EXPECT_TRUE(waitUntil([&] { return item(612).empty(); }, kWait))
            << "the mark stays after saves that worked: " << _gpio->errors();
        // Counted once a save has cleared the mark: the start read the
        // record before it (the states above settle before the start).
        EXPECT_EQ(logCount("is out of date: taken as none"), c.recordKept ? 1 : 0) << _gpio->errors();

        _gpio->stop(SIGKILL);
        const int switched = 1 - c.pressed;
        state[switched] = flip(state[switched]);
        ASSERT_TRUE(registerSwitch(switched, state[switched]));
        launchGpio();
        EXPECT_EQ(settlesAt(state[0], state[1]), "") << _gpio->errors();
        EXPECT_EQ(logCount("is out of date"), 0) << _gpio->errors();
    }
}

namespace {

// A save held at a system call of its own: a record that could not be saved
// and could not be removed, then writes allowed again.
class InterruptedSave : public UnwritableRecord {
protected:
    // The text at an address of a traced thread (at most 4 KiB).
    static std::string tracedText(pid_t tid, uint64_t address)
    {
        std::string text;
        while (text.size() < 4096) {
            errno = 0;
            const long word = ptrace(PTRACE_PEEKDATA, tid, address + text.size(), nullptr);
            if (errno != 0)
                return text;
            const char* bytes = reinterpret_cast<const char*>(&word);
            for (size_t i = 0; i < sizeof word; ++i) {
                if (!bytes[i])
                    return text;
                text.push_back(bytes[i]);
            }
        }
        return text;
    }

    // Steps the held thread to the entry of its next rename onto the path
    // given: empty when it is held there, else why not.
    static std::string stepToRenameOnto(HeldThread& held, const std::string& path)
    {
        const int most = 100000;
        for (int calls = 0; calls < most; ++calls) {
            if (!held.step())
                return "the thread ended or made no system call after " + std::to_string(calls);
            __ptrace_syscall_info info {};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, held.tid(), sizeof info, &info) <= 0
                || info.op != PTRACE_SYSCALL_INFO_ENTRY)
                continue;
            uint64_t target = 0;
            if (info.entry.nr == SYS_rename)
                target = info.entry.args[1];
            else if (info.entry.nr == SYS_renameat || info.entry.nr == SYS_renameat2)
                target = info.entry.args[3];
            if (target && tracedText(held.tid(), target) == path)
                return "";
        }
        return "no rename onto " + path + " within " + std::to_string(most) + " system calls";
    }
};

} // namespace

// (14) veskGpio killed inside the first save that works after saves that
// could not remove the old record, before its new record is in place: the
// old record still counts as out of date, so a press while down stands.
// Signal 11's handler saves on the dispatch thread, held at its system
// calls; the kill comes at the rename that puts the new record in place
// (the record marked with the POSTed list, before its register is written).
// The relay switched while saves fail and then pressed is relay 2, then
// relay 1; a POST for the other relay makes the save, and is applied at the
// start.
TEST_P(InterruptedSave, AKillBeforeTheNewRecordIsInPlaceKeepsAPressWhileDown)
{
    start();
    std::string state[2] = { "false", "false" };
    auto flip = [](const std::string& s) { return s == "true" ? "false" : "true"; };
    for (int pressed : { 1, 0 }) {
        SCOPED_TRACE("relay " + std::to_string(pressed + 1) + " pressed");
        const int posted = 1 - pressed;
        const std::string recorded[2] = { state[0], state[1] };
        ASSERT_EQ(recordHolds(recorded[0], recorded[1]), "");
        refuseWrites();
        state[pressed] = flip(state[pressed]);
        ASSERT_TRUE(postRelay(pressed, state[pressed]));
        ASSERT_EQ(settlesAt(state[0], state[1]), "") << _gpio->errors();
        _gpio->stop(SIGKILL);
        launchGpio();
        ASSERT_EQ(settlesAt(state[0], state[1]), "") << _gpio->errors();
        ASSERT_TRUE(waitUntil([&] { return logCount("not written") > 0; }, kWait)) << _gpio->errors();

        HeldThread dispatch;
        ASSERT_EQ(holdDispatchThread(dispatch), "") << _gpio->errors();
        allowWrites();
        state[posted] = flip(state[posted]);
        ASSERT_TRUE(postRelay(posted, state[posted]));
        ASSERT_EQ(stepToRenameOnto(dispatch, recordPath()), "") << _gpio->errors();

        // The held thread dies with the process; its tracer reaps it.
        ASSERT_EQ(kill(_gpio->pid(), SIGKILL), 0);
        ASSERT_TRUE(waitUntil(
            [&] {
                int status = 0;
                return waitpid(dispatch.tid(), &status, __WALL | WNOHANG) != 0;
            },
            kWait));
        dispatch.release();
        _gpio->stop(SIGKILL);
        ASSERT_EQ(recordHolds(recorded[0], recorded[1]), "") << "the new record was in place before the kill";

        ASSERT_EQ(ctl("press " + std::to_string(pressed + 1)), "ok\n");
        state[pressed] = flip(state[pressed]);
        launchGpio();
        ASSERT_EQ(settlesAt(state[0], state[1]), "") << _gpio->errors();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, InterruptedSave, testing::Values(Refusal::ImmutableOptVeskAndConfig), refusalName);

// veskCli's timer setting on relay 1: an "on" timer switches it on at its
// time, an "off" timer off; each runs once.
TEST_F(RelayStartRules, AVeskCliTimerSwitchesRelay1AsItsStateSaysAtItsTime)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    const std::pair<std::string, std::string> cases[] = { { "on", "true" }, { "off", "false" } };
    std::string relay1 = "false";
    for (const auto& [state, switched] : cases) {
        SCOPED_TRACE("state=" + state);
        const size_t mark = bus().journal().size();
        const int at = (secondsOfDayWithMargin(120) + 15) % 86400;
        ASSERT_EQ(
            runCli("gpio\\nstartTimer t=0 state=" + state + " type=Once h=" + timeOfDay(at) + "\\n"), "");
        const int enabled = state == "on" ? 906 : 912;
        ASSERT_EQ(item(enabled), "true");
        // Not before its time (the hub's clock is UTC here).
        if (time(nullptr) % 86400 < at - 2) {
            EXPECT_EQ(sides(0).board, relay1) << "switched before its time";
        }
        EXPECT_TRUE(waitUntil([&] { return item(enabled) == "false"; }, std::chrono::seconds(15 + 90)))
            << "the timer did not run: " << _gpio->errors();
        relay1 = switched;
        ASSERT_EQ(settlesAt(relay1, "false"), "") << _gpio->errors();
        const auto entries = journalFrom(mark);
        EXPECT_EQ(std::count(entries.begin(), entries.end(), "priority 3 1 TextId_Gpio_0007"), 1);
    }
}

// veskCli's timer setting with a timer or a state it does not take, or with
// a field it cannot read whole, while the owner has a schedule armed through
// the portal: veskCli says that nothing was set, and the schedule stays
// armed (every register, its entry in item 604 and veskGpio's alarm clock),
// whichever relay it is for.
TEST_F(RelayStartRules, AVeskCliTimerItDoesNotTakeLeavesTheArmedScheduleArmed)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    struct Case {
        std::pair<int, int> schedule; // group (relay), id (0 on, 1 off)
        int alarm; // veskGpio's alarm clock of that schedule
        std::string args;
        std::string said;
        std::string time = ""; // the command's time, ten minutes after the schedule's when empty
        std::string type = "Once";
    };
    const Case cases[] = {
        { { 1, 0 }, 3, "t=2 state=on", "Timer does not exist." },
        { { 1, 1 }, 4, "t=0 state=ON", "Timer0 does not exist." },
        { { 0, 1 }, 2, "t=2 state=off", "Timer does not exist." },
        { { 0, 0 }, 1, "t=1 state=ON", "Timer1 does not exist." },
        { { 1, 0 }, 3, "t=abc state=on", "t=abc is not a whole number." },
        { { 0, 0 }, 1, "t=1x state=on", "t=1x is not a whole number." },
        { { 1, 1 }, 4, "t= state=off", "t= is not a whole number." },
        { { 0, 1 }, 2, "state=off", "The timer is missing: \"state=off\" stands where t= belongs." },
        { { 1, 0 }, 3, "t=0", "The state is missing: \"type=Once\" stands where state= belongs." },
        { { 0, 0 }, 1, "t=1 state=on", "type= is empty.", "", "" },
        { { 1, 1 }, 4, "t=1 state=off", "h=25:61:99 is not a time of day.", "25:61:99" },
        { { 0, 1 }, 2, "t=0 state=on", "h=noon is not a time of day.", "noon" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("relay " + std::to_string(c.schedule.first + 1) + " schedule "
            + std::to_string(c.schedule.second) + ", startTimer " + c.args);
        // Hours away: it does not run during the test.
        const int at = (secondsOfDayWithMargin(120) + 3 * 3600) % 86400;
        const nlohmann::json value = { "true", c.schedule.second == 0 ? "on" : "off", timeOfDay(at) };
        ASSERT_TRUE(postSchedules({ { c.schedule, value.get<std::vector<std::string>>() } }));
        ASSERT_TRUE(waitUntil(
            [&] {
                return alarmArmed(c.alarm, at)
                    && storedSchedule(c.schedule.first, c.schedule.second) == value;
            },
            kWait))
            << _gpio->errors();
        // The list is applied to the end before the registers are taken.
        ASSERT_TRUE(gpioCaughtUp()) << _gpio->errors();
        std::map<int, std::string> registers;
        for (int id = 900; id <= 915; ++id)
            registers[id] = item(id);
        const size_t mark = bus().journal().size();

        std::string printed;
        ASSERT_EQ(runCli("gpio\\nstartTimer " + c.args + " type=" + c.type
                          + " h=" + (c.time.empty() ? timeOfDay(at + 600) : c.time) + "\\n",
                      &printed),
            "");
        for (const auto& [id, before] : registers)
            EXPECT_EQ(item(id), before) << "item " << id;
        const auto entries = journalFrom(mark);
        EXPECT_EQ(std::count(entries.begin(), entries.end(), "signal 500"), 0);
        ASSERT_TRUE(gpioCaughtUp()) << _gpio->errors();
        EXPECT_TRUE(alarmArmed(c.alarm, at)) << "the schedule's alarm clock was cancelled";
        EXPECT_EQ(storedSchedule(c.schedule.first, c.schedule.second), value) << item(604);
        const size_t said = printed.find(c.said);
        ASSERT_NE(said, std::string::npos) << printed;
        EXPECT_NE(
            printed.substr(said, printed.find('\n', said) - said).find("Nothing was set;"), std::string::npos)
            << printed;
    }
}

// A record whose list and registers disagree (its list says a relay is on,
// its registers off), a register switched on while veskGpio is down and the
// list left off: both changed since the record, and the register stands.
TEST_F(RelayStartRules, WhereTheRegisterAndTheListBothChangedSinceTheRecordTheRegisterStands)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    ASSERT_EQ(recordHolds("false", "false"), "");
    std::string state[2] = { "false", "false" };
    for (int group : { 0, 1 }) {
        SCOPED_TRACE("relay " + std::to_string(group + 1));
        _gpio->stop(SIGKILL);
        nlohmann::json record = readRecord();
        ASSERT_TRUE(record.is_object()) << record;
        nlohmann::json list = nlohmann::json::parse(record.value("list", ""), nullptr, false);
        bool found = false;
        for (nlohmann::json& button : list)
            if (button.value("group", -1) == group && button.value("type", "") == "button") {
                button["value"] = nlohmann::json::array({ "true" });
                found = true;
            }
        ASSERT_TRUE(found) << list;
        record["list"] = list.dump();
        ASSERT_EQ(record["registers"][group], "false");
        writeRecord(record);

        ASSERT_TRUE(registerSwitch(group, "true"));
        ASSERT_EQ(valueText(buttons(), group), "false");
        launchGpio();
        state[group] = "true";
        EXPECT_EQ(settlesAt(state[0], state[1]), "") << _gpio->errors();
        ASSERT_EQ(recordHolds(state[0], state[1]), "");
    }
}

// A record marked with a list (veskGpio killed after the mark, before it
// applied that list): item 604 shows the marked list and the owner left it
// so. At the start what the marked list changed is applied: relay 2 goes on
// and relay 2's second schedule is set and armed.
TEST_F(RelayStartRules, WhatAMarkedRecordsListChangedIsAppliedAtTheStart)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    ASSERT_EQ(recordHolds("false", "false"), "");
    // Hours ahead: the schedule does not run during the test.
    const int later = (secondsOfDayWithMargin(300) + 3 * 3600) % 86400;
    _gpio->stop(SIGKILL);
    nlohmann::json record = readRecord();
    ASSERT_TRUE(record.is_object()) << record;
    nlohmann::json shown = nlohmann::json::parse(record.value("list", ""), nullptr, false);
    ASSERT_TRUE(shown.is_array()) << record;
    for (nlohmann::json& entry : shown) {
        if (entry.value("group", -1) == 1 && entry.value("type", "") == "button")
            entry["value"] = nlohmann::json::array({ "true" });
        if (entry.value("group", -1) == 1 && entry.value("id", -1) == 1 && entry.value("type", "") == "alarm")
            entry["value"] = nlohmann::json::array({ "true", "off", timeOfDay(later) });
    }
    record["shown"] = shown.dump();
    writeRecord(record);
    ASSERT_TRUE(setItem(604, "buttons", shown.dump()));

    launchGpio();
    EXPECT_EQ(settlesAt("false", "true"), "") << _gpio->errors();
    EXPECT_EQ((std::vector<std::string> { item(913), item(911), item(909) }),
        (std::vector<std::string> { "true", "off", timeOfDay(later) }));
    EXPECT_TRUE(waitUntil([&] { return alarmArmed(4, later); }, kWait)) << _gpio->errors();
}

// A well-formed record with 13 registers (one short) or 15 (one more) is
// not taken in part: it counts as none, with one warning, so a press made
// while veskGpio was down stands although the record's first register
// (relay 2's moved up, or one put in front) says on.
TEST_F(RelayStartRules, ARecordWithARegisterTooFewOrTooManyCountsAsNone)
{
    startGpio();
    startHttpd();
    ASSERT_TRUE(postRelay(1, "true"));
    ASSERT_EQ(settlesAt("false", "true"), "");
    std::string relay1 = "false";
    for (size_t count : { 13u, 15u }) {
        SCOPED_TRACE(std::to_string(count) + " registers");
        ASSERT_EQ(recordHolds(relay1, "true"), "");
        _gpio->stop(SIGKILL);
        nlohmann::json record = readRecord();
        nlohmann::json& registers = record["registers"];
        if (count < registers.size())
            registers.erase(0);
        else
            registers.insert(registers.begin(), "true");
        ASSERT_EQ(registers.size(), count);
        registers[0] = relay1 == "true" ? "false" : "true";
        writeRecord(record);
        ASSERT_EQ(ctl("press 1"), "ok\n");
        relay1 = relay1 == "true" ? "false" : "true";

        launchGpio();
        EXPECT_EQ(settlesAt(relay1, "true"), "") << _gpio->errors();
        EXPECT_EQ(logCount("is unreadable or cut short: taken as none"), 1) << _gpio->errors();
        EXPECT_EQ(readRecord().value("registers", nlohmann::json()).size(), 14u);
    }
}

// The mirror of relay 1's register written without its signal: item 901
// written so, then a press of relay 1 that veskGpio reports and records, a
// kill and a start: relay 2 is switched to its register.
TEST_F(RelayStartRules, Relay2sRegisterWrittenWithoutItsSignalReachesTheRelayAfterARecordSavedMeanwhile)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    ASSERT_TRUE(setItem(901, "0x01", "true"));
    ASSERT_EQ(ctl("press 1"), "ok\n");
    nlohmann::json record;
    ASSERT_TRUE(waitUntil(
        [&] {
            record = readRecord();
            return record.is_object() && record.value("registers", nlohmann::json()).size() > 1
                && record["registers"][0] == "true";
        },
        kWait))
        << "the press of relay 1 was not recorded: " << record.dump() << _gpio->errors();

    _gpio->stop(SIGKILL);
    launchGpio();
    EXPECT_EQ(settlesAt("true", "true"), "") << _gpio->errors();
}

// An alarm clock that comes while veskGpio's start is held before it has
// looked at the relays (its first pin set-up waits on a pipe) leaves its
// schedule to the start: nothing is published from registers that the board
// no longer matches (relay 1 was switched off while veskGpio was down).
TEST_F(RelayStartRules, AnAlarmClockBeforeTheStartsLookPublishesNothingStale)
{
    startGpio();
    startHttpd();
    ASSERT_TRUE(postRelay(0, "true"));
    ASSERT_TRUE(postRelay(1, "true"));
    ASSERT_EQ(settlesAt("true", "true"), "");
    _gpio->stop(SIGKILL);
    ASSERT_EQ(ctl("relay 1 off"), "ok\n");
    // Relay 2's first schedule, due: it switches relay 2 on, as it is.
    const int now = secondsOfDayWithMargin(120);
    ASSERT_TRUE(setItem(903, "0x03", timeOfDay(now)));
    ASSERT_TRUE(setItem(905, "0x05", "on"));
    ASSERT_TRUE(setItem(907, "0x07", "true"));
    GVariant* armed = bus().call(
        "org.vesk.Manager", "SetAlarmClock", g_variant_new("(iiii)", 3, 3, 1, (now + 3600) % 86400), nullptr);
    ASSERT_NE(armed, nullptr);
    g_variant_unref(armed);
    ASSERT_TRUE(setText(6, "unset"));
    const size_t rows = energyRows().size();
    const size_t mark = bus().journal().size();

    // The network LED's direction file, the first pin the start sets up.
    const std::string direction = _root->path("/sys/class/gpio/gpio6/direction");
    ASSERT_TRUE(std::filesystem::exists(direction));
    std::filesystem::remove(direction);
    ASSERT_EQ(mkfifo(direction.c_str(), 0644), 0);

    std::set<std::string> texts;
    std::atomic<bool> sampling { true };
    std::thread sampler([&] {
        while (sampling)
            texts.insert(text(6));
    });
    launchGpio();
    const std::string fired = "onPropertyUpdateAlarm appId=[3] id =[3]";
    const bool handled = waitUntil(
        [&] {
            bus().fireAlarm(3, 3);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return logCount(fired) > 0 && logCount("checkSocketTimer state_db_id =[7]") > 0;
        },
        std::chrono::seconds(30));
    // Time for a check that does not wait to publish.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Lets the start go on: the pipe read, then a plain file again.
    std::string written;
    {
        std::ifstream pipe(direction);
        std::getline(pipe, written);
    }
    std::filesystem::remove(direction);
    std::ofstream(direction) << written;
    const std::string found = settlesAt("false", "true");
    sampling = false;
    sampler.join();
    ASSERT_TRUE(handled) << "the alarm clock was not handled while the start was held: " << _gpio->errors();
    ASSERT_EQ(written, "out");
    ASSERT_EQ(found, "") << _gpio->errors();

    for (const std::string& seen : texts)
        EXPECT_TRUE(
            seen == "unset" || seen == switchState("false", "true") || seen == switchState("false", "false"))
            << veskEncry::base64Decode(seen);
    for (const std::string& entry : journalFrom(mark))
        EXPECT_EQ(entry.find("'0x00': <'true'>"), std::string::npos) << entry;
    const auto after = energyRows();
    ASSERT_GT(after.size(), rows);
    for (size_t i = rows; i < after.size(); ++i)
        EXPECT_EQ(after[i].substr(after[i].find(',')), ",0,1") << after[i];
}

// A register switched while veskGpio was down (the cloud's set-params call,
// or veskCli) is sent as a map message at the start, as a switch of the
// running daemon is: the cloud hears of it.
TEST_F(RelayStartRules, ARegisterSwitchedWhileDownIsSentAsAMapMessageAtTheStart)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    std::string state[2] = { "false", "false" };
    for (int group : { 0, 1, 0 }) {
        state[group] = state[group] == "true" ? "false" : "true";
        const std::string message = "map 3 1 {'0x0" + std::to_string(group) + "': <'" + state[group] + "'>}";
        SCOPED_TRACE(message);
        _gpio->stop(SIGKILL);
        const size_t mark = bus().journal().size();
        ASSERT_TRUE(registerSwitch(group, state[group]));
        launchGpio();
        EXPECT_EQ(settlesAt(state[0], state[1]), "") << _gpio->errors();
        const auto entries = journalFrom(mark);
        EXPECT_EQ(std::count(entries.begin(), entries.end(), message), 1) << _gpio->errors();
    }
}

namespace {

// What made the switch that veskGpio was publishing when it was killed.
enum class FirstSwitch {
    RegisterWithSignal500,
    RegisterThenSignal11,
    Press,
    ScheduleRan,
    PostRelay1,
    PostRelay2,
    ScheduleRegisters
};

std::string firstSwitchName(const testing::TestParamInfo<FirstSwitch>& info)
{
    switch (info.param) {
    case FirstSwitch::RegisterWithSignal500:
        return "RegisterWithSignal500";
    case FirstSwitch::RegisterThenSignal11:
        return "RegisterThenSignal11";
    case FirstSwitch::Press:
        return "Press";
    case FirstSwitch::ScheduleRan:
        return "ScheduleRan";
    case FirstSwitch::PostRelay1:
        return "PostRelay1";
    case FirstSwitch::PostRelay2:
        return "PostRelay2";
    case FirstSwitch::ScheduleRegisters:
        return "ScheduleRegisters";
    }
    return "";
}

void PrintTo(FirstSwitch first, std::ostream* out)
{
    *out << firstSwitchName(testing::TestParamInfo<FirstSwitch>(first, 0));
}

class KilledPublish : public RelayRestart, public testing::WithParamInterface<FirstSwitch> {
protected:
    static constexpr const char* kSaveRecord = "_ZN17RelayStateRecords10saveRecordERKNS_6RecordE";
    static constexpr const char* kSetItem
        = "_ZN17DbusManagerClient7setItemEiRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_";

    // The thread that publishes the switch: the poller for a press, else the
    // dispatch thread (the one that logs the probe timer's expiries).
    pid_t publishingThread()
    {
        if (GetParam() == FirstSwitch::Press) {
            const std::string fed = "Feed hardware watchdog";
            if (!waitUntil([&] { return logCount(fed) > 0; }, kWait))
                return 0;
            return lastLogThread(fed);
        }
        if (!gpioCaughtUp())
            return 0;
        return lastLogThread("onPropertyUpdateTimeOut::appId=[3] and id=[99]");
    }
    bool raiseSignal(int signal)
    {
        GVariant* reply = bus().call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", signal), "(b)");
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }
    // The owner's POST, built from the API's list: the entry of the relay
    // (group) or of relay 1's first schedule flipped. Its new value; empty
    // when not acknowledged.
    std::string ownersFlip(bool schedule, int group)
    {
        nlohmann::json list = buttons();
        std::string wanted;
        for (nlohmann::json& entry : list) {
            const bool match = schedule
                ? entry.value("type", "") == "alarm" && entry.value("group", -1) == 0
                    && entry.value("id", -1) == 0
                : entry.value("type", "") == "button" && entry.value("group", -1) == group;
            if (!match || !entry["value"].is_array() || entry["value"].empty())
                continue;
            wanted = entry["value"][0] == "true" ? "false" : "true";
            entry["value"][0] = wanted;
        }
        const bool ok = !wanted.empty()
            && httpRequest(_port, "POST", "/api/v1/device/buttons", {}, list.dump()).body
                == R"({ "returnCodeName": "Ok", "returnCode": 1 })";
        return ok ? wanted : "";
    }
};

} // namespace

// veskGpio killed while it publishes a switch, wherever among the publish's
// writes: at the record's first save (nothing of the publish in it yet),
// just after it (the record marked with the list to come), just after the
// next manager write (the list, or for a POST the relay's register), and at
// the record's last save (the list, the registers, the map message and
// text 6 written). Then, while it is down, the owner's POST built from
// what the API shows flips that relay (or the schedule): at the start the
// owner's state stands on the board, in the registers and in the API; the
// other relay stays as it was. Each first switch in turn: a register with
// signal 500, a register without it then a bare signal 11, a press, a
// schedule that ran, a POST of relay 1 and of relay 2, a schedule's
// registers with signal 500.
TEST_P(KilledPublish, TheOwnersPostWhileDownStandsWhereverTheKillFell)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    const FirstSwitch first = GetParam();
    const bool schedule = first == FirstSwitch::ScheduleRegisters;
    const int group = first == FirstSwitch::RegisterThenSignal11 || first == FirstSwitch::ScheduleRan
            || first == FirstSwitch::PostRelay2
        ? 1
        : 0;
    // The schedule's time, hours ahead: only its enabled register changes.
    const int later = (secondsOfDayWithMargin(300) + 3 * 3600) % 86400;
    if (schedule) {
        ASSERT_TRUE(postSchedules({ { { 0, 0 }, { "false", "on", timeOfDay(later) } } }));
        ASSERT_TRUE(waitUntil([&] { return item(902) == timeOfDay(later); }, kWait)) << _gpio->errors();
    }
    enum class KillAt { FirstSave, AfterFirstSave, AfterNextWrite, LastSave };
    const std::pair<KillAt, const char*> kills[] = {
        { KillAt::FirstSave, "at the record's first save" },
        { KillAt::AfterFirstSave, "just after the record's first save" },
        { KillAt::AfterNextWrite, "just after the next manager write" },
        { KillAt::LastSave, "at the record's last save" },
    };
    std::string relays[2] = { "false", "false" };
    std::string enabled = "false";
    const std::string program = programPath("gpio/veskGpio");
    for (const auto& [at, name] : kills) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(waitUntil([&] { return cancelRelayLook() == ""; }, kWait)) << _gpio->errors();
        const std::string flipped = relays[group] == "true" ? "false" : "true";
        // Relay 2's schedule, due now, switching the relay over.
        if (first == FirstSwitch::ScheduleRan) {
            const int now = secondsOfDayWithMargin(120);
            ASSERT_TRUE(postSchedules(
                { { { 1, 0 }, { "true", flipped == "true" ? "on" : "off", timeOfDay(now - 1) } } }));
            ASSERT_TRUE(waitUntil([&] { return item(907) == "true"; }, kWait)) << _gpio->errors();
        }
        const pid_t tid = publishingThread();
        ASSERT_GT(tid, 0) << _gpio->errors();
        CallStop stop;
        ASSERT_TRUE(stop.trace(_gpio->pid(), tid, program, kSaveRecord));

        switch (first) {
        case FirstSwitch::RegisterWithSignal500:
            ASSERT_TRUE(registerSwitch(group, flipped));
            break;
        case FirstSwitch::RegisterThenSignal11:
            ASSERT_TRUE(setItem(900 + group, group == 0 ? "0x00" : "0x01", flipped));
            ASSERT_TRUE(raiseSignal(11));
            break;
        case FirstSwitch::Press:
            ASSERT_EQ(ctl("press " + std::to_string(group + 1)), "ok\n");
            break;
        case FirstSwitch::ScheduleRan:
            ASSERT_TRUE(bus().fireAlarm(3, 3));
            break;
        case FirstSwitch::PostRelay1:
        case FirstSwitch::PostRelay2:
            ASSERT_TRUE(postRelay(group, flipped));
            break;
        case FirstSwitch::ScheduleRegisters:
            enabled = enabled == "true" ? "false" : "true";
            ASSERT_TRUE(setItem(906, "0x06", enabled));
            ASSERT_TRUE(raiseSignal(500));
            break;
        }
        bool stopped = false;
        switch (at) {
        case KillAt::FirstSave:
            stopped = stop.toEntry(kSaveRecord, 1, kWait);
            break;
        case KillAt::AfterFirstSave:
            stopped = stop.toReturn(kSaveRecord, kWait);
            break;
        case KillAt::AfterNextWrite:
            stopped = stop.toReturn(kSaveRecord, kWait) && stop.toReturn(kSetItem, kWait);
            break;
        case KillAt::LastSave:
            stopped = stop.toEntry(kSaveRecord, 2, kWait);
            break;
        }
        ASSERT_TRUE(stopped) << _gpio->errors();
        ASSERT_EQ(kill(_gpio->pid(), SIGKILL), 0);
        ASSERT_TRUE(waitUntil(
            [&] {
                int status = 0;
                return waitpid(tid, &status, __WALL | WNOHANG) != 0;
            },
            kWait));
        stop.release();
        _gpio->stop(SIGKILL);
        if (!schedule)
            relays[group] = flipped; // as the first switch left it

        const std::string owners = ownersFlip(schedule, group);
        ASSERT_NE(owners, "") << "the owner's POST was not acknowledged";
        launchGpio();
        if (schedule) {
            enabled = owners;
            EXPECT_TRUE(waitUntil(
                [&] {
                    const nlohmann::json stored = storedSchedule(0, 0);
                    return item(906) == owners && stored.is_array() && !stored.empty() && stored[0] == owners;
                },
                kWait))
                << "item 906 " << item(906) << ", item 604 " << item(604) << ": " << _gpio->errors();
            EXPECT_TRUE(waitUntil([&] { return alarmArmed(1, later) == (owners == "true"); }, kWait))
                << "the alarm clock does not follow the owner's POST";
        } else {
            relays[group] = owners;
        }
        ASSERT_EQ(settlesAt(relays[0], relays[1]), "") << _gpio->errors();
    }
}

INSTANTIATE_TEST_SUITE_P(FirstSwitches, KilledPublish,
    testing::Values(FirstSwitch::RegisterWithSignal500, FirstSwitch::RegisterThenSignal11, FirstSwitch::Press,
        FirstSwitch::ScheduleRan, FirstSwitch::PostRelay1, FirstSwitch::PostRelay2,
        FirstSwitch::ScheduleRegisters),
    firstSwitchName);

namespace {
class KilledBeforeTheList : public KilledPublish { };
} // namespace

// Killed after the record was marked and before item 604 was written, with
// no POST while down: the start switches the relay back to what the API
// showed (the list cannot be told from the owner's POST of it), so it
// overwrites the register another program wrote, and sends the state as a
// map message: the cloud that asked for the switch hears that it did not
// stand. Relay 1 switched with signal 500, relay 2 without it, then a bare
// signal 11.
TEST_P(KilledBeforeTheList, ASwitchTheStartUndoesIsSentAsAMapMessage)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    const int group = GetParam() == FirstSwitch::RegisterWithSignal500 ? 0 : 1;
    ASSERT_TRUE(waitUntil([&] { return cancelRelayLook() == ""; }, kWait)) << _gpio->errors();
    const pid_t tid = publishingThread();
    ASSERT_GT(tid, 0) << _gpio->errors();
    CallStop stop;
    ASSERT_TRUE(stop.trace(_gpio->pid(), tid, programPath("gpio/veskGpio"), kSaveRecord));
    if (group == 0) {
        ASSERT_TRUE(registerSwitch(group, "true"));
    } else {
        ASSERT_TRUE(setItem(901, "0x01", "true"));
        ASSERT_TRUE(raiseSignal(11));
    }
    ASSERT_TRUE(stop.toReturn(kSaveRecord, kWait)) << _gpio->errors();
    ASSERT_EQ(item(604).find("true"), std::string::npos) << "the list was written before the kill";
    ASSERT_EQ(kill(_gpio->pid(), SIGKILL), 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            int status = 0;
            return waitpid(tid, &status, __WALL | WNOHANG) != 0;
        },
        kWait));
    stop.release();
    _gpio->stop(SIGKILL);

    const size_t mark = bus().journal().size();
    launchGpio();
    ASSERT_EQ(settlesAt("false", "false"), "") << _gpio->errors();
    const std::string message = "map 3 1 {'0x0" + std::to_string(group) + "': <'false'>}";
    const auto entries = journalFrom(mark);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), message), 1) << message << ": " << _gpio->errors();
}

INSTANTIATE_TEST_SUITE_P(Relays, KilledBeforeTheList,
    testing::Values(FirstSwitch::RegisterWithSignal500, FirstSwitch::RegisterThenSignal11), firstSwitchName);

namespace {

// The look at which veskGpio finds a schedule written without its signal.
enum class Look { Periodic, PeriodicList, AlarmClock, Press, Start, Signal11 };

std::string lookName(const testing::TestParamInfo<Look>& info)
{
    switch (info.param) {
    case Look::Periodic:
        return "PeriodicLook";
    case Look::PeriodicList:
        return "PeriodicLookAtAList";
    case Look::AlarmClock:
        return "AlarmClocksLook";
    case Look::Press:
        return "Press";
    case Look::Start:
        return "Start";
    case Look::Signal11:
        return "BareSignal11";
    }
    return "";
}

void PrintTo(Look look, std::ostream* out)
{
    *out << lookName(testing::TestParamInfo<Look>(look, 0));
}

class LateLook : public RelayRestart, public testing::WithParamInterface<Look> { };

} // namespace

// Relay 1's first schedule written without its signal 5 s ahead, into its
// registers (items 902, 904, 906) or, as the control, into item 604; the
// one look that sees it comes 10 s after its second, within its minute: the
// periodic look, an alarm clock's look (another schedule's, not due), a
// press of relay 2, veskGpio's start (written while it was down) or a bare
// signal 11. The schedule runs at that look, once: relay 1 goes on, the
// schedule is switched off in its registers, item 604 and the API, and no
// alarm clock stays armed for its second, which is past today.
TEST_P(LateLook, AScheduleFoundAfterItsSecondWithinItsMinuteRunsAtThatLookOnce)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    ASSERT_EQ(cancelRelayLook(), "");
    const Look look = GetParam();
    // Relay 2's second schedule hours ahead: its alarm clock's look runs nothing.
    const int later = (secondsOfDayWithMargin(300) + 3 * 3600) % 86400;
    ASSERT_TRUE(postSchedules({ { { 1, 1 }, { "true", "off", timeOfDay(later) } } }));
    ASSERT_TRUE(waitUntil([&] { return alarmArmed(4, later); }, kWait)) << _gpio->errors();
    ASSERT_TRUE(gpioCaughtUp()) << _gpio->errors();
    if (look == Look::Start)
        _gpio->stop(SIGKILL);
    const size_t mark = bus().journal().size();

    const time_t due = time(nullptr) + 5;
    const std::string at = timeOfDay(static_cast<int>(due % 86400));
    if (look == Look::PeriodicList) {
        nlohmann::json list = buttons();
        for (nlohmann::json& button : list)
            if (button.value("type", "") == "alarm" && button.value("group", -1) == 0
                && button.value("id", -1) == 0)
                button["value"] = nlohmann::json::array({ "true", "on", at });
        ASSERT_TRUE(setItem(604, "buttons", list.dump()));
    } else {
        ASSERT_TRUE(setItem(902, "0x02", at));
        ASSERT_TRUE(setItem(904, "0x04", "on"));
        ASSERT_TRUE(setItem(906, "0x06", "true"));
    }
    ASSERT_TRUE(waitUntil([&] { return time(nullptr) >= due + 10; }, std::chrono::seconds(30)));
    ASSERT_LT(time(nullptr), due + 50) << "the look would come after the schedule's minute";
    ASSERT_EQ(sides(0).board, "false") << "the schedule ran before the look";

    std::string relay2 = "false";
    switch (look) {
    case Look::Periodic:
    case Look::PeriodicList: {
        GVariant* armed = bus().call("org.vesk.Manager", "SetTimeout",
            g_variant_new("(iiii)", 3, kRelayLookTimer, 1, 86400000), nullptr);
        ASSERT_NE(armed, nullptr);
        g_variant_unref(armed);
        ASSERT_TRUE(bus().fireTimer(3, kRelayLookTimer));
        break;
    }
    case Look::AlarmClock:
        ASSERT_TRUE(bus().fireAlarm(3, 4));
        break;
    case Look::Press:
        ASSERT_EQ(ctl("press 2"), "ok\n");
        relay2 = "true";
        break;
    case Look::Start:
        launchGpio();
        break;
    case Look::Signal11: {
        GVariant* reply = bus().call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", 11), "(b)");
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
        break;
    }
    }
    EXPECT_TRUE(waitUntil([&] { return item(906) == "false"; }, kWait))
        << "the schedule did not run at the look: " << _gpio->errors();
    EXPECT_EQ(settlesAt("true", relay2), "") << _gpio->errors();
    const nlohmann::json ran = nlohmann::json::array({ "false", "on", at });
    EXPECT_TRUE(waitUntil([&] { return storedSchedule(0, 0) == ran; }, kWait)) << item(604);
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const nlohmann::json& button : buttons())
                if (button.value("type", "") == "alarm" && button.value("group", -1) == 0
                    && button.value("id", -1) == 0)
                    return button.value("value", nlohmann::json()) == ran;
            return false;
        },
        kWait));
    // Once: another look runs it no more.
    ASSERT_TRUE(waitUntil([&] { return cancelRelayLook(false) == ""; }, kWait));
    GVariant* armed = bus().call(
        "org.vesk.Manager", "SetTimeout", g_variant_new("(iiii)", 3, kRelayLookTimer, 1, 86400000), nullptr);
    ASSERT_NE(armed, nullptr);
    g_variant_unref(armed);
    ASSERT_TRUE(bus().fireTimer(3, kRelayLookTimer));
    ASSERT_TRUE(gpioCaughtUp()) << _gpio->errors();
    const auto entries = journalFrom(mark);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "priority 3 1 TextId_Gpio_0007"), 1);
    for (const auto& [app, id, seconds] : bus().listAlarms())
        EXPECT_FALSE(app == 3 && id == 1) << "an alarm clock armed at " << timeOfDay(seconds);
}

INSTANTIATE_TEST_SUITE_P(Looks, LateLook,
    testing::Values(
        Look::Periodic, Look::PeriodicList, Look::AlarmClock, Look::Press, Look::Start, Look::Signal11),
    lookName);
