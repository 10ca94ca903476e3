/*
 * Drives the client-side stores through a real manager service on a private bus and checks both
 * what they return and what the bus recorded. The fixture resets the shared bus before connecting
 * a client with program id 9, so each test starts from the seeded data. Most checks pair a store
 * call with an independent view: the bus journal, its timer and alarm lists, or the history file
 * under the test root. The last test adds two child processes to check that concurrent writers do
 * not overwrite each other.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "central/DbusManagerClient.h"
#include "central/NotificationInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/FileUtils.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"

extern char** environ;

namespace {

class BusClient : public DbusManagerClient {
public:
    // This id comes back as the first number of each timer and alarm tuple that the bus lists.
    int getAppId() override { return 9; }
    void onServiceError() override { ++errors; }
    int errors = 0;
};

// The stores against the real manager service on a private bus.
class StoresOnBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus = &PrivateBus::shared();
        // The manager has to run before the reset and the connection; a failed assertion here ends
        // SetUp and the test body is not run.
        ASSERT_TRUE(bus->startManager());
        bus->reset();
        ASSERT_EQ(1, client.connect());
        FileUtils::createDirectories(root.path("/opt/vesk/config").c_str());
    }
    // Service errors arrive through a callback and not as return values, so they are counted and
    // checked after each test.
    void TearDown() override { EXPECT_EQ(0, client.errors); }

    std::vector<std::string> pendingMessages()
    {
        std::string key;
        std::string value;
        // Item 852 holds the pending notifications as a JSON array in text form. Text that does
        // not parse, or an element without a message, throws and fails the test.
        client.getItem(852, key, value);
        std::vector<std::string> messages;
        for (const auto& element : nlohmann::json::parse(value))
            messages.push_back(element.at("message").get<std::string>());
        return messages;
    }

    TestRoot root;
    PrivateBus* bus = nullptr;
    BusClient client;
};

TEST_F(StoresOnBusTest, IdentityFromTheSeed)
{
    SystemInfoStore* system = client.getSystemInfoStore();
    std::string text;
    EXPECT_EQ(0, system->getDeviceName(text));
    EXPECT_EQ("SmartSocket A1B2C3D4E5F6", text);
    EXPECT_EQ(0, system->getHardwareId(text));
    EXPECT_EQ("VSK-0001-A1B2C3D4E5F6", text);
    int type = 0;
    EXPECT_EQ(0, system->getDeviceType(type));
    EXPECT_EQ(1, type);
    EXPECT_EQ(0, system->getTransportTypeName(text));
    EXPECT_EQ("Wi-Fi", text);
    EXPECT_TRUE(client.getTimerInfoStore()->isNtpSynchronized());
}

// Every request returns 0, yet four requests leave only two signals in the journal, so a zero
// return does not prove that a signal went out. The text "third" is stored even though the count
// of 2 has by then reached the maximum of 2.
TEST_F(StoresOnBusTest, RequestSignalsFollowTheAllowance)
{
    SocialMediaInfoStore* social = client.getSocialMediaInfoStore();
    EXPECT_EQ(0, client.requestSendEmail("first"));
    EXPECT_EQ(0, social->setMaxEmail(2));
    EXPECT_EQ(0, client.requestSendEmail("second"));
    EXPECT_EQ(0, social->incrementEmailCount());
    EXPECT_EQ(0, social->incrementEmailCount());
    EXPECT_EQ(0, client.requestSendEmail("third"));
    EXPECT_EQ(0, client.requestWeatherForcast(3));

    std::string text;
    EXPECT_EQ(0, social->getEmailRequest(text));
    EXPECT_EQ("third", text);
    int count = 0;
    EXPECT_EQ(0, social->getEmailCount(count));
    EXPECT_EQ(2, count);
    EXPECT_EQ((std::vector<std::string> { "signal 1102", "signal 1120" }), bus->journal());
}

TEST_F(StoresOnBusTest, TimersAndAlarmClocksOfTheProgram)
{
    TimerInfoStore* timers = client.getTimerInfoStore();
    EXPECT_EQ(0, timers->startTimeout(5, 600000));
    EXPECT_EQ(0, timers->startInterval(6, 500000));
    EXPECT_EQ(0, timers->startAlarmClock(2, "06:30:00"));
    // Each tuple is program, timer id, kind and duration; kind 1 is the single timeout and kind 3
    // the repeating interval.
    EXPECT_EQ((std::vector<std::tuple<int, int, int, int>> { { 9, 5, 1, 600000 }, { 9, 6, 3, 500000 } }),
        bus->listTimers());
    // The alarm time is listed in seconds since midnight: 06:30:00 is 6 * 3600 + 30 * 60 = 23400.
    EXPECT_EQ((std::vector<std::tuple<int, int, int>> { { 9, 2, 23400 } }), bus->listAlarms());

    EXPECT_EQ(0, timers->cancelTimeout(5));
    EXPECT_EQ(0, timers->cancelInterval(6));
    EXPECT_EQ(0, timers->stopAlarmClock(2));
    EXPECT_TRUE(bus->listTimers().empty());
    EXPECT_TRUE(bus->listAlarms().empty());
}

TEST_F(StoresOnBusTest, PendingNotifications)
{
    NotificationInfoStore* notifications = client.getNotificationInfoStore();
    EXPECT_EQ(0, notifications->pushNotification("A", true));
    EXPECT_EQ(0, notifications->pushNotification("B", true));
    EXPECT_EQ((std::vector<std::string> { "A", "B" }), pendingMessages());
    NotificationInfoStore::Element element;
    // Reading a notification also removes it, newest first: B goes and A stays pending.
    EXPECT_EQ(0, notifications->getNotification(element));
    EXPECT_EQ("B", element.message);
    EXPECT_EQ((std::vector<std::string> { "A" }), pendingMessages());
}

TEST_F(StoresOnBusTest, TwoProgramsAddingAtOnceLoseNothing)
{
    std::vector<pid_t> children;
    for (const char* prefix : { "a", "b" }) {
        std::vector<std::string> args = { NOTIFICATION_ADDER, prefix, "4", "6" };
        std::vector<char*> argv;
        // The pointers lead into args, which must stay unchanged until posix_spawn has returned.
        for (std::string& arg : args)
            argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(0, posix_spawn(&pid, NOTIFICATION_ADDER, nullptr, nullptr, argv.data(), environ));
        children.push_back(pid);
    }
    // Waiting starts only after both children are spawned, so that their writes can overlap.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }

    const std::vector<std::string> pending = pendingMessages();
    EXPECT_EQ((std::set<std::string> { "a0", "a1", "a2", "a3", "b0", "b1", "b2", "b3" }),
        std::set<std::string>(pending.begin(), pending.end()));
    // The set above would hide a message stored twice; the count of the list does not.
    EXPECT_EQ(8u, pending.size());

    const nlohmann::json history = nlohmann::json::parse(root.readFile("/opt/vesk/config/HistoricalData"));
    std::set<std::string> messages;
    for (const auto& element : history)
        messages.insert(element.at("message").get<std::string>());
    // Each child is given 4 and 6 and adds ten messages to the history, four of them pending: 2 *
    // (4 + 6) = 20. Comparing the set's size as well rules out duplicates standing in for lost
    // entries.
    EXPECT_EQ(20u, history.size());
    EXPECT_EQ(20u, messages.size());
}

} // namespace
