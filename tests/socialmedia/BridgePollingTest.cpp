// veskSocialMedia's poll cadence against the Telegram mock: polls started by
// map messages, the period after a relay change and back, and what the loss
// of the internet stops.
#include "BridgeEntries.h"
#include "BridgeFixture.h"

#include "central/SocialMediaInfoStore.h"
#include "common/veskEncry.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

using nlohmann::json;
using namespace BridgeEntries;

namespace {

using Clock = std::chrono::steady_clock;

class BridgePolling : public BridgeFixture {
protected:
    // The period of the daemon's timer, -1 while it is not armed.
    int period(int timerId)
    {
        for (const auto& timer : bus().listTimers())
            if (std::get<0>(timer) == 10 && std::get<1>(timer) == timerId)
                return std::get<3>(timer);
        return -1;
    }

    // Any program may send one; the bridge looks at neither type nor content.
    void mapMessage() { ASSERT_EQ(_items->setMapMessage(3, 7, { { "state", "changed" } }), 0); }
};

} // namespace

// A map message polls at once and pushes the poll timer back (its period
// + 3 ms), but not within 30 s of the start or of the last such poll (at
// once after it, nor at half that time). The
// daemon runs at a quarter of its time, so its 30 s are 7.5 s here; where a
// round took longer than that between two messages that must be 30 s apart
// it cannot tell, and runs again at full time.
TEST_F(BridgePolling, MapMessagesPollAtMostOnceIn30Seconds)
{
    bool told = false;
    for (double scale : { 0.25, 1.0 }) {
        const auto window = std::chrono::milliseconds(static_cast<long>(30000 * scale));
        const auto start = Clock::now();
        restartDaemon({ { "VESK_TIME_SCALE", std::to_string(scale) } });
        online();
        const auto up = Clock::now();
        mapMessage(); // too soon after the start
        settle(2);
        const bool soonAfterStart = Clock::now() - start < window;
        std::this_thread::sleep_until(up + window + std::chrono::milliseconds(100));
        const auto sent = Clock::now();
        mapMessage();
        mapMessage(); // too soon after the poll of the first
        ASSERT_TRUE(waitRequests(kPoll, 1)) << log();
        settle(2);
        std::this_thread::sleep_until(sent + window / 2);
        mapMessage(); // half the window after it
        settle(2);
        const bool soonAfterPoll = Clock::now() - sent < window;
        if (!soonAfterStart || !soonAfterPoll)
            continue;
        told = true;
        EXPECT_EQ(mock().records(kPoll).size(), 1u);
        EXPECT_EQ(period(2), 30003);
        EXPECT_TRUE(noProblems(mock().records()));
        break;
    }
    EXPECT_TRUE(told) << "every round took longer than the daemon's 30 s";
}

// After internet up the poll runs every 30 s, then at the configured period.
// A reply that switches a relay brings the period to 5 s; after 31 polls in
// a row that change nothing it is item 511 again, as it reads then.
TEST_F(BridgePolling, ARelayChangeShortensThePeriodUntil31QuietPolls)
{
    registered();
    const std::string off = R"([{"group":0,"id":0,"text":"1","type":"button","value":["false"]}])";
    const std::string on = R"([{"group":0,"id":0,"text":"1","type":"button","value":["true"]}])";
    setItem(604, "buttons", off);
    setItem(603, "lastUpdate", "1700000000");
    setItem(511, "TelegraPollingInterval", "40000");
    const json switching = json::array({ entry("jsonTimestamp", "int", "1700000001"),
        entry("jsonButtons", "base64/json", veskEncry::base64Encode(on)) });
    mock().script(
        { { std::string("/ep0") + kPoll, { { { "body", json::array() } }, { { "body", switching } } } } });
    startDaemon();
    online();
    EXPECT_EQ(period(2), 30000);
    poll();
    settle();
    EXPECT_EQ(period(2), 40000);

    poll(); // switches the relay
    settle();
    ASSERT_EQ(item(604), on);
    EXPECT_EQ(period(2), 5000);
    setItem(511, "TelegraPollingInterval", "50000");
    for (int quiet = 1; quiet <= 31; ++quiet) {
        SCOPED_TRACE(quiet);
        poll();
        settle();
        ASSERT_EQ(period(2), quiet < 31 ? 5000 : 50000);
    }
    EXPECT_EQ(mock().records(kPoll).size(), 33u);
    EXPECT_TRUE(noProblems(mock().records()));
}

// Signal 204 stops the token, poll and user-list timers and leaves the
// others. Until the next signal 205 nothing reaches the service: a forced
// poll, a map message, a notification, an e-mail and a registration wait or
// are dropped. Signal 205 arms the stopped timers again and sends the
// waiting registration; the notification follows with its timer.
TEST_F(BridgePolling, OfflineStopsTimers1And2And8AndSendsNothing)
{
    registered();
    setItem(513, "maxEmail", "5");
    setItem(515, "maxTelegram", "5");
    mock().script({ { std::string("/ep0") + kPoll,
        { { { "body", json::array({ entry("jsonConfigIdDevice", "string", "cfg-2") }) } } } } });
    startDaemon();
    online();
    poll();
    ASSERT_TRUE(waitUntil([&] { return timerArmed(8) && timerArmed(7); }, std::chrono::seconds(30))) << log();
    ASSERT_TRUE(timerArmed(1));

    _items->setSignal(204);
    ASSERT_TRUE(waitUntil(
        [&] { return !timerArmed(1) && !timerArmed(2) && !timerArmed(8); }, std::chrono::seconds(30)))
        << log();
    for (int id : { 4, 5, 6, 7 })
        EXPECT_TRUE(timerArmed(id)) << id;
    const size_t before = mock().records().size();
    _items->setSignal(7); // a forced poll
    mapMessage();
    _items->getSocialMediaInfoStore()->setRequest102(veskEncry::base64Encode("while offline"));
    _items->setSignal(1104);
    _items->getSocialMediaInfoStore()->setEmailRequest("mail while offline");
    _items->setSignal(1102);
    setItem(501, "TelegramTokenRegister",
        json({ { "userId", "u5" }, { "telegramToken", kBotToken }, { "email", "" } }).dump());
    _items->setSignal(1101);
    ASSERT_TRUE(waitUntil([&] { return item(501).empty(); }, std::chrono::seconds(30))) << log();
    fire(7); // the notification goes round once more
    settle(2);
    EXPECT_EQ(mock().records().size(), before);
    EXPECT_FALSE(timerArmed(10));

    _items->setSignal(205);
    ASSERT_TRUE(waitRequests("/device/oauth/addUser", 1)) << log();
    EXPECT_TRUE(waitJournal("priority 10 1 TextId_bot_0005")) << log();
    EXPECT_TRUE(timerArmed(1));
    EXPECT_EQ(period(2), 30000);
    EXPECT_FALSE(timerArmed(8));
    const size_t polled = mock().records(kPoll).size();
    fire(7);
    ASSERT_TRUE(waitRequests(kPoll, polled + 1)) << log();
    const auto polls = mock().records(kPoll);
    const json last = entries(polls.back());
    const json* sent = findEntry(last, "jsonNotifications");
    ASSERT_NE(sent, nullptr) << polls.back();
    EXPECT_NE(veskEncry::base64Decode((*sent)["value"].get<std::string>()).find("while offline"),
        std::string::npos);
    for (const json& record : polls)
        EXPECT_EQ(findEntry(entries(record), "jsonEmail"), nullptr) << record;
    EXPECT_TRUE(noProblems(mock().records()));
}
