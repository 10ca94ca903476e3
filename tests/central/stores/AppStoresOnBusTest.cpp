/*
 * Drives the notification, social media, system and timer stores through one client and checks the
 * effects from outside the store under test: in the bus's journal and its timer and alarm lists,
 * in a raw item, and in a history file under the test root. The fixture fixes the app id before
 * setup and creates the config directory once the base setup is done. Most tests change state
 * through a store and then compare exact lists, so an extra, missing or reordered entry fails
 * them. The last test uses two child processes instead, to have programs add at the same time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "central/NotificationInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/FileUtils.h"
#include "support/BusClientTest.h"
#include "support/ChildProcess.h"
#include "support/TestRoot.h"

namespace {

// The stores of app 9 against the real manager service on a private bus.
class AppStoresOnBusTest : public BusClientTest {
protected:
    // Set in the constructor, so it holds before SetUp runs. The 9 comes back as the first field
    // of each listed timer and alarm.
    AppStoresOnBusTest() { client.appId = 9; }
    void SetUp() override
    {
        BusClientTest::SetUp();
        FileUtils::createDirectories(root.path("/opt/vesk/config").c_str());
    }

    // Reads the item itself rather than asking the store, and keeps the stored order. An element
    // without a message throws, which fails the test.
    std::vector<std::string> pendingMessages()
    {
        std::vector<std::string> messages;
        for (const auto& element : nlohmann::json::parse(itemValue(852)))
            messages.push_back(element.at("message").get<std::string>());
        return messages;
    }

    TestRoot root;
};

TEST_F(AppStoresOnBusTest, IdentityFromTheSeed)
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

// All three e-mail requests return 0, yet only one signal 1102 is expected. The first comes before
// a maximum is set, the second with no e-mail counted against a maximum of 2, the third once the
// count has reached 2.
TEST_F(AppStoresOnBusTest, RequestSignalsFollowTheAllowance)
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
    // The text of the latest request is kept even though no further signal is expected for it.
    EXPECT_EQ(0, social->getEmailRequest(text));
    EXPECT_EQ("third", text);
    int count = 0;
    EXPECT_EQ(0, social->getEmailCount(count));
    EXPECT_EQ(2, count);
    EXPECT_EQ((std::vector<std::string> { "signal 1102", "signal 1120" }), bus->journal());
}

TEST_F(AppStoresOnBusTest, TimersAndAlarmClocksOfTheProgram)
{
    TimerInfoStore* timers = client.getTimerInfoStore();
    EXPECT_EQ(0, timers->startTimeout(5, 600000));
    EXPECT_EQ(0, timers->startInterval(6, 500000));
    EXPECT_EQ(0, timers->startAlarmClock(2, "06:30:00"));
    // The fields are app, timer id, kind and milliseconds; a timeout is listed with kind 1 and an
    // interval with kind 3.
    EXPECT_EQ((std::vector<std::tuple<int, int, int, int>> { { 9, 5, 1, 600000 }, { 9, 6, 3, 500000 } }),
        bus->listTimers());
    // The alarm is listed in seconds since midnight: 6 * 3600 + 30 * 60 = 23400.
    EXPECT_EQ((std::vector<std::tuple<int, int, int>> { { 9, 2, 23400 } }), bus->listAlarms());

    EXPECT_EQ(0, timers->cancelTimeout(5));
    EXPECT_EQ(0, timers->cancelInterval(6));
    EXPECT_EQ(0, timers->stopAlarmClock(2));
    EXPECT_TRUE(bus->listTimers().empty());
    EXPECT_TRUE(bus->listAlarms().empty());
}

TEST_F(AppStoresOnBusTest, PendingNotifications)
{
    NotificationInfoStore* notifications = client.getNotificationInfoStore();
    EXPECT_EQ(0, notifications->pushNotification("A", true));
    EXPECT_EQ(0, notifications->pushNotification("B", true));
    EXPECT_EQ((std::vector<std::string> { "A", "B" }), pendingMessages());
    NotificationInfoStore::Element element;
    // Takes the newest entry first and removes it from the pending item, so B is returned and A
    // stays.
    EXPECT_EQ(0, notifications->getNotification(element));
    EXPECT_EQ("B", element.message);
    EXPECT_EQ((std::vector<std::string> { "A" }), pendingMessages());
}

TEST_F(AppStoresOnBusTest, TwoProgramsAddingAtOnceLoseNothing)
{
    std::vector<std::unique_ptr<ChildProcess>> children;
    // Both children are started before either is waited for, so that their additions can overlap.
    for (const char* prefix : { "a", "b" })
        children.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string> { NOTIFICATION_ADDER, prefix, "4", "6" }));
    for (auto& child : children)
        EXPECT_EQ(0, child->wait(std::chrono::seconds(30)));

    const std::vector<std::string> pending = pendingMessages();
    EXPECT_EQ((std::set<std::string> { "a0", "a1", "a2", "a3", "b0", "b1", "b2", "b3" }),
        std::set<std::string>(pending.begin(), pending.end()));
    // The set above would hide a duplicate, so the count is checked as well: 2 programs with 4
    // pending messages each.
    EXPECT_EQ(8u, pending.size());

    const nlohmann::json history = nlohmann::json::parse(root.readFile("/opt/vesk/config/HistoricalData"));
    std::set<std::string> messages;
    for (const auto& element : history)
        messages.insert(element.at("message").get<std::string>());
    // Each program adds 4 + 6 messages, 20 together. Equal sizes of list and set show that none
    // was lost or written twice.
    EXPECT_EQ(20u, history.size());
    EXPECT_EQ(20u, messages.size());
}

} // namespace
