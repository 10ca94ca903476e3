/*
 * Runs the manager service on a shared private bus and checks it through raw method calls,
 * comparing replies, errors, the journal and the lists of timers and alarm clocks. SetUp starts
 * the service and resets it, so a test begins without the state of the one before, even if that
 * one left the service stopped. Tests of stored state stop or kill the service, start it again and
 * read back what it kept. Tests of alarm clocks run against the real wall clock and therefore take
 * several seconds.
 */
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

// Raw calls as any D-Bus client would make them.
class ManagerServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus = &PrivateBus::shared();
        ASSERT_TRUE(bus->startManager());
        bus->reset();
    }

    // Gives the error text of a call, or "" when it succeeded, so tests compare the result with ""
    // either way. A reply is released unread.
    std::string callError(const char* method, GVariant* parameters)
    {
        std::string error;
        GVariant* reply = bus->call("org.vesk.Manager", method, parameters, nullptr, &error);
        if (reply)
            g_variant_unref(reply);
        return error;
    }

    // Reads one item as key and value. A failed call gives the same pair of empty strings as an
    // answer of two empty strings.
    std::pair<std::string, std::string> item(int id)
    {
        GVariant* reply = bus->call("org.vesk.Manager", "GetItem", g_variant_new("(i)", id), "(ss)");
        std::pair<std::string, std::string> result;
        if (!reply)
            return result;
        const gchar* key = nullptr;
        const gchar* value = nullptr;
        // With &s the two pointers refer to memory inside the reply, so they must be copied into
        // the result before the reply is released.
        g_variant_get(reply, "(&s&s)", &key, &value);
        result = { key, value };
        g_variant_unref(reply);
        return result;
    }

    PrivateBus* bus = nullptr;
};

TEST_F(ManagerServiceTest, ReadinessSeedAndUnknownIds)
{
    EXPECT_EQ(item(0), std::make_pair(std::string("DbReady"), std::string("true")));
    EXPECT_EQ(item(5), std::make_pair(std::string("DeviceType"), std::string("Mirad-Socket")));
    EXPECT_EQ(item(123456), std::make_pair(std::string(), std::string()));
    // While readiness is held back, item 0 reads as empty; once let go it is "true" again without
    // a restart.
    bus->holdReady(true);
    EXPECT_EQ(item(0), std::make_pair(std::string(), std::string()));
    bus->holdReady(false);
    EXPECT_EQ(item(0).second, "true");
}

TEST_F(ManagerServiceTest, BadCallsAreAnsweredAndTheServiceGoesOn)
{
    struct Case {
        const char* method;
        GVariant* parameters;
    };
    GVariantBuilder empty;
    // g_variant_new takes over the content of a builder passed for a{sv}, so each of the two
    // builders can serve one case only and needs no clearing afterwards.
    g_variant_builder_init(&empty, G_VARIANT_TYPE_VARDICT);
    const std::string overMessage(1024 * 1024 + 1, 'm');
    GVariantBuilder large;
    g_variant_builder_init(&large, G_VARIANT_TYPE_VARDICT);
    // Skipping one character leaves a value of exactly 1048576 characters, so it is the key stored
    // beside it that takes this map past 1 MiB.
    g_variant_builder_add(&large, "{sv}", "k", g_variant_new_string(overMessage.c_str() + 1));
    // Sizes and times lie one step beyond a round bound: 1025 characters against 1024, 1 MiB and
    // one character, second 86401 of a day of 86400. The others have an empty map, a mode that is
    // not accepted, a period of zero or less, a write to item 0, or an argument of the wrong type.
    const Case cases[] = {
        { "SetItem", g_variant_new("(iss)", 9, "k", std::string(1025, 'v').c_str()) },
        { "SetItem", g_variant_new("(iss)", 0, "DbReady", "false") },
        { "SetText", g_variant_new("(isi)", 9, std::string(1024 * 1024 + 1, 't').c_str(), 0) },
        { "SetMapMessage", g_variant_new("(iia{sv})", 3, 1, &empty) },
        { "SetMapMessage", g_variant_new("(iia{sv})", 3, 1, &large) },
        { "SetPriorityMessage", g_variant_new("(iis)", 3, 1, overMessage.c_str()) },
        { "SetWifi", g_variant_new("(ss)", std::string(1025, 's').c_str(), "p") },
        { "SetWifi", g_variant_new("(ss)", "home", std::string(1025, 'p').c_str()) },
        { "GetTextId", g_variant_new("(s)", std::string(1025, 't').c_str()) },
        { "SetTimeout", g_variant_new("(iiii)", 3, 1, 7, 100) },
        { "SetTimeout", g_variant_new("(iiii)", 3, 1, 3, 0) },
        { "SetTimeout", g_variant_new("(iiii)", 3, 1, 1, -5) },
        { "SetAlarmClock", g_variant_new("(iiii)", 3, 1, 1, 86401) },
        { "SetAlarmClock", g_variant_new("(iiii)", 3, 1, 5, 0) },
        { "GetItem", g_variant_new("(s)", "not an int") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_NE(callError(c.method, c.parameters), "");
    }
    // A refused call must leave no trace: item 9 was named in a refused SetItem and is still
    // empty, item 0 keeps its value, and neither a timer nor a journal entry appeared.
    EXPECT_EQ(item(9), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(item(0).second, "true");
    EXPECT_TRUE(bus->listTimers().empty());
    EXPECT_TRUE(bus->journal().empty());
}

TEST_F(ManagerServiceTest, StateSurvivesARestartInAPrivateFile)
{
    EXPECT_EQ(callError("SetItem", g_variant_new("(iss)", 604, "buttons", "[]")), "");
    EXPECT_EQ(callError("SetText", g_variant_new("(isi)", 2, "secret", 6)), "");
    EXPECT_EQ(callError("SetWifi", g_variant_new("(ss)", "home", "passphrase")), "");
    bus->stopManager();

    struct stat info { };
    ASSERT_EQ(stat(bus->statePath().c_str(), &info), 0);
    // The mask drops the file type from st_mode and keeps the permission bits; 0600 lets the owner
    // alone read and write the stored passphrase.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_TRUE(bus->startManager());
    EXPECT_EQ(item(604), std::make_pair(std::string("buttons"), std::string("[]")));
    GVariant* reply = bus->call("org.vesk.Manager", "GetWifi", nullptr, "(ss)");
    ASSERT_NE(reply, nullptr);
    const gchar* ssid = nullptr;
    const gchar* passphrase = nullptr;
    g_variant_get(reply, "(&s&s)", &ssid, &passphrase);
    EXPECT_STREQ(ssid, "home");
    EXPECT_STREQ(passphrase, "passphrase");
    g_variant_unref(reply);
    // The strings taken from the previous reply ended with it; from here on only this new reply
    // may be read.
    reply = bus->call("org.vesk.Manager", "GetText", g_variant_new("(i)", 2), "(si)");
    ASSERT_NE(reply, nullptr);
    const gchar* text = nullptr;
    gint32 length = 0;
    g_variant_get(reply, "(&si)", &text, &length);
    EXPECT_STREQ(text, "secret");
    EXPECT_EQ(length, 6);
    g_variant_unref(reply);
}

// A stop amid writes loses none that was answered; the one write in flight
// may be stored though its answer was lost with the stop.
TEST_F(ManagerServiceTest, WritesAnsweredWhileStoppingAreSaved)
{
    // Both are shared between the writer thread and the test's thread, hence atomic.
    std::atomic<bool> stop { false };
    std::atomic<int> answered { 0 };
    std::thread writer([&] {
        // The value written is the number of the write, so the stored value tells directly which
        // write was the last one kept.
        for (int i = 1; !stop; ++i) {
            const std::string value = std::to_string(i);
            GVariant* reply = bus->call(
                "org.vesk.Manager", "SetItem", g_variant_new("(iss)", 77, "n", value.c_str()), nullptr);
            if (!reply)
                break;
            g_variant_unref(reply);
            // Set after the reply has come, so the counter never runs ahead of what the service
            // has confirmed.
            answered = i;
        }
    });
    // The outcome is kept and asserted only after the join: a failed ASSERT returns from the test,
    // and destroying a thread that is still joinable would terminate the whole process.
    const bool writing = waitUntil([&] { return answered >= 50; }, std::chrono::seconds(60));
    bus->stopManager();
    // Set after the stop, so that the writer goes on sending while the service shuts down. It ends
    // on the first call without a reply or on this flag, whichever it meets first.
    stop = true;
    writer.join();
    ASSERT_TRUE(writing) << "50 writes were not answered within 60 s; " << answered << " were";
    ASSERT_TRUE(bus->startManager());
    const int stored = std::atoi(item(77).second.c_str());
    // With 73 writes answered, 73 or 74 may be stored: 72 would mean a confirmed write was lost,
    // and 75 was never sent, since the writer waits for each reply.
    EXPECT_GE(stored, answered.load()) << "an answered write was lost";
    EXPECT_LE(stored, answered + 1) << "a write never sent was stored";
}

TEST_F(ManagerServiceTest, AnUnreadableStateFileIsSetAsideAndTheSeedServes)
{
    bus->stopManager();
    {
        // The inner block closes the stream, which flushes the text to the file before the service
        // starts and reads it.
        std::ofstream state(bus->statePath(), std::ios::trunc);
        // The JSON breaks off inside item 604, so that item must read as empty afterwards while
        // the seeded item 5 is still served.
        state << "{\"items\": {\"604\": [\"buttons\"";
    }
    ASSERT_TRUE(bus->startManager());
    EXPECT_EQ(item(5), std::make_pair(std::string("DeviceType"), std::string("Mirad-Socket")));
    EXPECT_EQ(item(604), std::make_pair(std::string(), std::string()));
    std::ifstream kept(bus->statePath() + ".bad");
    EXPECT_TRUE(kept.good());
}

TEST_F(ManagerServiceTest, InjectedFailuresEndAfterTheirCount)
{
    // Two failures are ordered for this method: the first two calls fail and the third, with the
    // same argument, succeeds.
    bus->injectFailure("GetItem", 2);
    EXPECT_NE(callError("GetItem", g_variant_new("(i)", 5)), "");
    EXPECT_NE(callError("GetItem", g_variant_new("(i)", 5)), "");
    EXPECT_EQ(callError("GetItem", g_variant_new("(i)", 5)), "");
}

TEST_F(ManagerServiceTest, TimersAreKeyedByAppAndTimerAndListed)
{
    // The arguments are app, timer, mode and milliseconds. Periods of 500 s and more keep these
    // timers from expiring during the test, so what fires is fired by fireTimer.
    EXPECT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, 1, 1, 600000)), "");
    EXPECT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 4, 1, 3, 600000)), "");
    EXPECT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, 1, 3, 500000)), ""); // replaces
    // The comparison includes the order: app 3 comes before app 4, although its timer was set
    // again last.
    EXPECT_EQ(bus->listTimers(),
        (std::vector<std::tuple<int, int, int, int>> { { 3, 1, 3, 500000 }, { 4, 1, 3, 600000 } }));
    EXPECT_TRUE(bus->fireTimer(4, 1));
    // App 4 has a timer 1 but no timer 2, so there is nothing to fire and the journal gains no
    // entry.
    EXPECT_FALSE(bus->fireTimer(4, 2));
    // Mode 4 cancels the repeating timer that mode 3 armed. Timer (4, 1) stays listed although it
    // has fired, because it repeats.
    EXPECT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, 1, 4, 0)), "");
    EXPECT_EQ(bus->listTimers(), (std::vector<std::tuple<int, int, int, int>> { { 4, 1, 3, 600000 } }));
    EXPECT_EQ(bus->journal(), (std::vector<std::string> { "timeout 4 1" }));

    EXPECT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, 2, 1, 3600)), "");
    EXPECT_EQ(bus->listAlarms(), (std::vector<std::tuple<int, int, int>> { { 3, 2, 3600 } }));
    EXPECT_TRUE(bus->fireAlarm(3, 2));
    EXPECT_EQ(bus->listAlarms().size(), 1u); // daily until cancelled
    EXPECT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, 2, 2, 0)), "");
    EXPECT_TRUE(bus->listAlarms().empty());
}

// Armed timers and alarm clocks are part of the stored state: a killed
// service armed again on its database keeps what it acknowledged, and what
// was cancelled or has fired stays gone.
TEST_F(ManagerServiceTest, TimersAndAlarmClocksSurviveAKilledService)
{
    using Timers = std::vector<std::tuple<int, int, int, int>>;
    using Alarms = std::vector<std::tuple<int, int, int>>;
    // SIGKILL leaves the service no chance to save anything on its way out, so what is found after
    // the start had been stored before the kill.
    auto killAndStart = [this] {
        ::kill(bus->managerPid(), SIGKILL);
        bus->stopManager(); // collects the killed process
        return bus->startManager();
    };
    // Counts equal entries in the journal of the service now running. Entries from before a
    // restart are not in it, which is why "timeout 3 3" can be expected 0 times later although it
    // fired once.
    auto count = [this](const std::string& entry) {
        const std::vector<std::string> lines = bus->journal();
        return std::count(lines.begin(), lines.end(), entry);
    };
    struct Case {
        const char* what;
        int timer;
        int mode;
        int milliseconds;
        bool cancelled;
    };
    const Case cases[] = {
        { "repeating", 1, 3, 300, false },
        { "one-shot due after the restart", 2, 1, 600000, false },
        { "one-shot that fired before the kill", 3, 1, 1, false },
        { "cancelled repeating", 4, 3, 600000, true },
        { "cancelled one-shot", 5, 1, 600000, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, c.timer, c.mode, c.milliseconds)), "");
        if (c.cancelled) {
            // The cancelling mode is one above the arming mode: 3 becomes 4 for a repeating timer,
            // 1 becomes 2 for a one-shot.
            ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, c.timer, c.mode + 1, 0)), "");
        }
    }
    ASSERT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, 1, 1, 3600)), "");
    ASSERT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, 2, 1, 7200)), "");
    ASSERT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, 2, 2, 0)), "");
    // Makes sure the 1 ms one-shot has fired before the kill; otherwise it would rightly be
    // restored and the later checks would fail.
    ASSERT_TRUE(bus->waitForJournal("timeout 3 3", 1, 30000));
    ASSERT_TRUE(bus->waitForJournal("timeout 3 1", 1, 30000));
    // Due while the service is down: it fires as soon as the service is
    // back, well before its whole period would pass again.
    const auto armed = std::chrono::steady_clock::now();
    ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, 6, 1, 5000)), "");
    ::kill(bus->managerPid(), SIGKILL);
    // 500 ms past the due time of 5000 ms, so the timer expires while no service runs. The pause
    // between kill and start is the reason killAndStart is not used here.
    std::this_thread::sleep_until(armed + std::chrono::milliseconds(5500));
    bus->stopManager();
    ASSERT_TRUE(bus->startManager());

    // The 4000 ms allowed are shorter than the period of 5000 ms, so a timer armed afresh for its
    // full period would be too late.
    EXPECT_TRUE(bus->waitForJournal("timeout 3 6", 1, 4000)) << "the overdue one-shot is lost or late";
    EXPECT_TRUE(bus->waitForJournal("timeout 3 1", 2, 30000)) << "the repeating timer does not fire";
    EXPECT_EQ(bus->listTimers(), (Timers { { 3, 1, 3, 300 }, { 3, 2, 1, 600000 } }));
    EXPECT_EQ(bus->listAlarms(), (Alarms { { 3, 1, 3600 } }));
    // Both are fired by hand before the counting, so that each must appear exactly once. The alarm
    // clock stays armed for the next day, while one-shot 2 is used up.
    EXPECT_TRUE(bus->fireAlarm(3, 1));
    EXPECT_TRUE(bus->fireTimer(3, 2));
    EXPECT_EQ(count("timeout 3 6"), 1);
    for (const char* never : { "timeout 3 3", "timeout 3 4", "timeout 3 5" }) {
        EXPECT_EQ(count(never), 0) << never;
    }
    EXPECT_EQ(count("alarm 3 1"), 1);
    EXPECT_EQ(count("timeout 3 2"), 1);

    // The one-shots that fired, by their time or by the control interface,
    // are not armed again.
    ASSERT_TRUE(killAndStart());
    EXPECT_EQ(bus->listTimers(), (Timers { { 3, 1, 3, 300 } }));
    EXPECT_EQ(bus->listAlarms(), (Alarms { { 3, 1, 3600 } }));
    // Two expiries of the 300 ms timer show that time has passed since the start, giving a
    // one-shot restored by mistake the chance to appear.
    EXPECT_TRUE(bus->waitForJournal("timeout 3 1", 2, 30000));
    EXPECT_EQ(count("timeout 3 6") + count("timeout 3 2"), 0);

    // A reset forgets them for good.
    bus->reset();
    ASSERT_TRUE(killAndStart());
    EXPECT_TRUE(bus->listTimers().empty());
    EXPECT_TRUE(bus->listAlarms().empty());
}

// An alarm clock fires within its second of the local day, not at its very
// start: a client that reads whole seconds must not see the second before.
TEST_F(ManagerServiceTest, AnAlarmClockFiresWellInsideItsSecond)
{
    timespec now {};
    std::tm local {};
    // Not across midnight, where the second of the day wraps; from the start
    // of a second, so that a slow call still arms it for today.
    do {
        clock_gettime(CLOCK_REALTIME, &now);
        // Sleeps to 10 ms past the next full second: at 0.3 s into a second this is 700 + 10 = 710
        // ms. The clock is then read again, since a sleep may last longer.
        std::this_thread::sleep_for(std::chrono::nanoseconds(1000000000L - now.tv_nsec + 10000000L));
        clock_gettime(CLOCK_REALTIME, &now);
        localtime_r(&now.tv_sec, &local);
    } while (local.tm_hour == 23 && local.tm_min == 59 && local.tm_sec > 50);
    // At 14:05:10 this gives 50400 + 300 + 10 + 3 = 50713. The loop above accepts 23:59:50 at the
    // latest, which gives 86393 and stays within the day.
    const int second = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + 3;
    const time_t due = now.tv_sec + 3;
    ASSERT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, 7, 1, second)), "");

    const std::vector<std::string> fired { "alarm 3 7" };
    timespec seen {};
    // The deadline uses the steady clock, so a change of the wall clock does not lengthen or
    // shorten the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (bus->journal() != fired && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock_gettime(CLOCK_REALTIME, &seen);
    ASSERT_EQ(bus->journal(), fired);
    // Seconds from the start of the alarm's second to when the entry was seen. Polling every 20 ms
    // makes this slightly later than the firing itself.
    const double after = static_cast<double>(seen.tv_sec - due) + seen.tv_nsec / 1e9;
    EXPECT_GE(after, 0.2) << "the alarm came " << after << " s after the start of its second";
    EXPECT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, 7, 2, 0)), "");
}

// A client arms its alarm clocks again whenever its settings change: armed
// again before the firing instant (half a second into its second), one
// fires that day; armed again after it fired, it waits for the next day.
TEST_F(ManagerServiceTest, AnAlarmClockArmedAgainAroundItsInstantFiresOnceThatDay)
{
    timespec now {};
    std::tm local {};
    // From the start of a second, not close to midnight.
    do {
        clock_gettime(CLOCK_REALTIME, &now);
        std::this_thread::sleep_for(std::chrono::nanoseconds(1000000000L - now.tv_nsec + 10000000L));
        clock_gettime(CLOCK_REALTIME, &now);
        localtime_r(&now.tv_sec, &local);
    } while (local.tm_hour == 23 && local.tm_min == 59 && local.tm_sec > 50);
    const int second = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + 4;
    // The firing instant as wall-clock seconds, in the middle of the alarm's second. With 4 s of
    // lead, the first repeated arming is due about 3.5 s from now.
    const double instant = static_cast<double>(now.tv_sec + 4) + 0.5;
    struct Case {
        const char* what;
        int alarm;
        double offset; // from the instant
    };
    // Ordered by offset, because the loop below sleeps towards each moment in turn; a moment
    // already past is not waited for.
    const Case cases[] = {
        { "armed again 1 s before", 11, -1.0 },
        { "armed again 0.3 s before", 12, -0.3 },
        { "armed again at the instant", 13, 0.0 },
        { "armed again 0.2 s after", 14, 0.2 },
    };
    for (const Case& c : cases)
        ASSERT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, c.alarm, 1, second)), "");
    // Measures against the wall clock, which is also what the alarm clocks follow, and returns at
    // once when the moment has passed.
    auto sleepUntil = [](double at) {
        timespec clock {};
        clock_gettime(CLOCK_REALTIME, &clock);
        const double left = at - (static_cast<double>(clock.tv_sec) + clock.tv_nsec / 1e9);
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(left));
    };
    for (const Case& c : cases) {
        sleepUntil(instant + c.offset);
        ASSERT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, c.alarm, 1, second)), "") << c.what;
    }
    for (const Case& c : cases)
        EXPECT_TRUE(bus->waitForJournal("alarm 3 " + std::to_string(c.alarm), 1, 30000))
            << c.what << ": it did not fire that day";
    // A second firing would come at once.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // One snapshot serves all the counts. Exactly one entry per alarm clock rules out both a lost
    // firing and a second one caused by arming again.
    const std::vector<std::string> lines = bus->journal();
    for (const Case& c : cases) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "alarm 3 " + std::to_string(c.alarm)), 1) << c.what;
        EXPECT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, c.alarm, 2, 0)), "");
    }
}

TEST_F(ManagerServiceTest, TheJournalKeepsTheLatestSignalsUpToItsLimit)
{
    bus->stopManager();
    // With room for two entries, the third signal pushes out the oldest, so 2 and 3 remain in the
    // order they were sent.
    ASSERT_TRUE(bus->startManager({ "--journal-limit", "2" }));
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(callError("SetSignal", g_variant_new("(i)", id)), "");
    EXPECT_EQ(bus->journal(), (std::vector<std::string> { "signal 2", "signal 3" }));
    // Leaves the service stopped, so that the next SetUp starts it without this limit.
    bus->stopManager();
}

} // namespace
