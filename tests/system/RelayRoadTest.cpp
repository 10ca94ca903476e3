// The road of one request: a relay switched from the portal's API reaches the
// companion board. veskHttpd and veskGpio (under the simulator's preload
// library) share the private bus with the manager service.
#include "RelayRoadFixture.h"

#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

TEST_F(RelayRoad, PortalPostSwitchesRelay1OnTheBoard)
{
    startGpio();
    startHttpd();
    const uint64_t from = lastSeq() + 1;

    HttpReply reply = httpRequest(_port, "POST", "/api/v1/device/buttons", {},
        R"([{"group":0,"id":0,"text":"1","type":"button","value":["true"]}])");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({ "returnCodeName": "Ok", "returnCode": 1 })");

    EXPECT_TRUE(waitUntil(
        [&] {
            auto frames = boardFrames(from);
            return std::count(frames.begin(), frames.end(), "01 00 01") == 1;
        },
        kWait))
        << _gpio->errors();
    EXPECT_TRUE(waitUntil([&] { return ctl("relays").find("relay1 on") != std::string::npos; }, kWait));
    EXPECT_EQ(relay1().value("value", nlohmann::json()), nlohmann::json::array({ "true" })) << relay1();
    EXPECT_TRUE(bus().waitForJournal("signal 11", 1));

    // The board's button after it, twice: the list the portal posted, once
    // applied, switches nothing back.
    for (const char* state : { "false", "true" }) {
        ASSERT_EQ(ctl("press 1").rfind("ok", 0), 0u);
        const std::string report = std::string("map 3 1 {'0x00': <'") + state + "'>}";
        ASSERT_TRUE(bus().waitForJournal(report, state == std::string("false") ? 1 : 2, 15000));
        EXPECT_TRUE(waitUntil(
            [&] { return relay1().value("value", nlohmann::json()) == nlohmann::json::array({ state }); },
            kWait))
            << relay1();
        EXPECT_NE(ctl("relays").find(std::string("relay1 ") + (state == std::string("true") ? "on" : "off")),
            std::string::npos)
            << ctl("relays");
    }
}

// A switch from the portal whose signal 11 waits behind a held dispatch thread
// while a board button flips the other relay: the press republishes the list
// over the portal's one, and the waiting signal must still switch the relay.
TEST_F(RelayRoad, PortalSwitchWaitingForTheDispatchThreadOutlivesABoardPress)
{
    startGpio();
    startHttpd();
    nlohmann::json list = buttons();
    ASSERT_EQ(relayIn(list, 1).value("value", nlohmann::json()), nlohmann::json::array({ "false" })) << list;
    for (nlohmann::json& button : list)
        if (button.value("group", -1) == 1 && button.value("type", "") == "button")
            button["value"] = nlohmann::json::array({ "true" });
    const int handled = logCount("onPropertyUpdateWebServerPhysButtonsChanged");

    HeldThread held;
    ASSERT_EQ(holdDispatchThread(held), "") << _gpio->errors();
    HttpReply reply = httpRequest(_port, "POST", "/api/v1/device/buttons", {}, list.dump());
    EXPECT_EQ(reply.body, R"({ "returnCodeName": "Ok", "returnCode": 1 })");
    ASSERT_TRUE(bus().waitForJournal("signal 11", 1));
    ASSERT_EQ(ctl("press 1").rfind("ok", 0), 0u);
    // The press is published while the signal still waits.
    ASSERT_TRUE(bus().waitForJournal("map 3 1 {'0x00': <'true'>}", 1, 15000)) << _gpio->errors();
    // The poller logs the change once the device has handled it.
    ASSERT_TRUE(waitUntil([&] { return logCount("relay1_state 0") == 1; }, kWait)) << _gpio->errors();
    ASSERT_EQ(item(900), "true");
    // Before it is published over, the waiting list is applied.
    EXPECT_TRUE(waitUntil([&] { return ctl("relays").find("relay2 on") != std::string::npos; }, kWait))
        << ctl("relays");
    ASSERT_EQ(logCount("onPropertyUpdateWebServerPhysButtonsChanged"), handled) << "the hold did not hold";
    held.release();
    ASSERT_TRUE(
        waitUntil([&] { return logCount("onPropertyUpdateWebServerPhysButtonsChanged") > handled; }, kWait))
        << _gpio->errors();

    EXPECT_TRUE(waitUntil([&] { return ctl("relays").find("relay2 on") != std::string::npos; }, kWait))
        << ctl("relays");
    EXPECT_NE(ctl("relays").find("relay1 on"), std::string::npos) << ctl("relays");
    auto relayValue = [](const nlohmann::json& list, int group) {
        return relayIn(list, group).value("value", nlohmann::json());
    };
    const nlohmann::json on = nlohmann::json::array({ "true" });
    nlohmann::json stored;
    EXPECT_TRUE(waitUntil(
        [&] {
            stored = nlohmann::json::parse(item(604), nullptr, false);
            return relayValue(stored, 0) == on && relayValue(stored, 1) == on;
        },
        kWait))
        << stored << _gpio->errors();
    EXPECT_TRUE(waitUntil(
        [&] {
            list = buttons();
            return relayValue(list, 0) == on && relayValue(list, 1) == on;
        },
        kWait))
        << list;
    EXPECT_EQ(item(901), "true");
}

// A switch the portal acknowledged while veskGpio was down, or while its new
// process was starting, is on the relay and in every record once it runs.
TEST_F(RelayRoad, ASwitchPostedWhileVeskGpioIsDownOrStartingReachesTheRelay)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    enum class Post { WhileDown, WhileStoppedJustAfterItAppeared, AfterTheStart };
    struct Case {
        const char* when;
        Post post;
    };
    const Case cases[] = { { "while down", Post::WhileDown },
        { "with the new process stopped just after it appeared", Post::WhileStoppedJustAfterItAppeared },
        { "0.3 s after the start", Post::AfterTheStart }, { "while down again", Post::WhileDown } };
    std::string relay1 = "false";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        relay1 = relay1 == "true" ? "false" : "true";
        _gpio->stop(SIGKILL);
        switch (c.post) {
        case Post::WhileDown:
            ASSERT_TRUE(postRelay(0, relay1));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            launchGpio();
            break;
        case Post::WhileStoppedJustAfterItAppeared:
            launchGpio();
            kill(_gpio->pid(), SIGSTOP);
            ASSERT_TRUE(postRelay(0, relay1));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(_gpio->pid(), SIGCONT);
            break;
        case Post::AfterTheStart:
            launchGpio();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_TRUE(postRelay(0, relay1));
            break;
        }
        ASSERT_EQ(settlesAt(relay1, "false"), "") << _gpio->errors();
    }
}

// A start with no switch waiting publishes the relays as the board has them:
// after a power cut the records follow the board, not the other way round.
TEST_F(RelayRoad, AStartWithNoSwitchWaitingPublishesTheRelaysAsFound)
{
    startGpio();
    startHttpd();
    ASSERT_TRUE(postRelay(0, "true"));
    ASSERT_EQ(settlesAt("true", "false"), "");
    ASSERT_TRUE(postRelay(1, "true"));
    ASSERT_EQ(settlesAt("true", "true"), "");
    _gpio->stop(SIGKILL);
    ASSERT_EQ(ctl("relay 1 off"), "ok\n");
    ASSERT_EQ(ctl("relay 2 off"), "ok\n");
    launchGpio();
    EXPECT_EQ(settlesAt("false", "false"), "") << _gpio->errors();
}

// A press the poller reads while the portal's list, read before the press and
// switching the other relay, waits for the dispatch thread; the poller is
// held between its request for relay 1 and the answer, so its report comes
// after the list was applied. The list left relay 1 as it was: the press
// stands, and board and records agree.
TEST_F(RelayRoad, APressReadBeforeAListIsAppliedAndReportedAfterItLeavesBoardAndRecordsEqual)
{
    startGpio();
    startHttpd();
    nlohmann::json list = buttons();
    ASSERT_EQ(valueText(list, 0), "false") << list;
    ASSERT_EQ(valueText(list, 1), "false") << list;
    for (nlohmann::json& button : list)
        if (button.value("group", -1) == 1 && button.value("type", "") == "button")
            button["value"] = nlohmann::json::array({ "true" });

    HeldThread dispatch;
    ASSERT_EQ(holdDispatchThread(dispatch), "") << _gpio->errors();
    HeldThread poller;
    ASSERT_EQ(holdPollerInRelay1Read(poller, dispatch.tid()), "") << _gpio->errors();
    ASSERT_EQ(ctl("press 1"), "ok\n");
    HttpReply reply = httpRequest(_port, "POST", "/api/v1/device/buttons", {}, list.dump());
    EXPECT_EQ(reply.body, R"({ "returnCodeName": "Ok", "returnCode": 1 })");
    ASSERT_TRUE(bus().waitForJournal("signal 11", 1));
    dispatch.release();
    // The list's relay 2 is applied; the handler then has time to reach relay 1
    // if it drives it, waiting for the held poller.
    ASSERT_TRUE(bus().waitForJournal("map 3 1 {'0x01': <'true'>}", 1, 15000)) << _gpio->errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    poller.release();

    EXPECT_EQ(settlesAt("true", "true"), "") << _gpio->errors();
}

// The same race with the registers written by another program (the cloud, the
// command-line tool) and signal 500, which switches both relays from their
// registers: the switch after the press stands on the board and in the
// records.
TEST_F(RelayRoad, APressReadBeforeSignal500AndReportedAfterItLeavesBoardAndRecordsEqual)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");

    HeldThread dispatch;
    ASSERT_EQ(holdDispatchThread(dispatch), "") << _gpio->errors();
    HeldThread poller;
    ASSERT_EQ(holdPollerInRelay1Read(poller, dispatch.tid()), "") << _gpio->errors();
    ASSERT_EQ(ctl("press 1"), "ok\n");
    GVariant* reply
        = bus().call("org.vesk.Manager", "SetItem", g_variant_new("(iss)", 901, "0x01", "true"), nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    reply = bus().call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", 500), "(b)");
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    const int handled = logCount("onPropertyUpdateElectricDeviceChanged");
    dispatch.release();
    // The handler switches relay 1 first, waiting for the held poller.
    ASSERT_TRUE(waitUntil([&] { return logCount("onPropertyUpdateElectricDeviceChanged") > handled; }, kWait))
        << _gpio->errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    poller.release();

    EXPECT_EQ(settlesAt("false", "true"), "") << _gpio->errors();
}

// The road as an owner meets it: switches from the portal and the cloud's
// register writes mixed with presses on the board and three kills of
// veskGpio, one switch posted and one written to a register while it is down
// and one posted just after it starts again. Each step ends with board and
// records equal to the last switch; the first step that does not names itself.
TEST_F(RelayRoad, FortySwitchesAmongPressesAndThreeKillsAllReachTheBoardAndTheRecords)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    std::string state[2] = { "false", "false" };
    auto flip = [](const std::string& s) { return s == "true" ? std::string("false") : std::string("true"); };
    int switches = 0;
    for (int step = 0; switches < 40; ++step) {
        const int group = (step * 7 / 3) % 2;
        std::string what;
        if (step % 5 == 4) {
            ASSERT_EQ(ctl("press " + std::to_string(group + 1)), "ok\n") << "step " << step;
            state[group] = flip(state[group]);
            what = "press of relay " + std::to_string(group + 1);
        } else {
            state[group] = flip(state[group]);
            ++switches;
            // Every fifth step from the third, and the twenty-first switch,
            // as the cloud makes them.
            const bool cloud = step % 5 == 2 || switches == 21;
            auto send = [&] {
                return cloud ? registerSwitch(group, state[group]) : postRelay(group, state[group]);
            };
            what = std::string(cloud ? "register switch " : "switch ") + std::to_string(switches) + " (relay "
                + std::to_string(group + 1) + " " + state[group];
            if (switches == 13 || switches == 21) {
                _gpio->stop(SIGKILL);
                ASSERT_TRUE(send()) << what;
                std::this_thread::sleep_for(std::chrono::seconds(1));
                launchGpio();
                what += ", made while veskGpio was down)";
            } else if (switches == 29) {
                _gpio->stop(SIGKILL);
                launchGpio();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ASSERT_TRUE(send()) << what;
                what += ", made 0.3 s after veskGpio started again)";
            } else {
                ASSERT_TRUE(send()) << what;
                what += ")";
            }
        }
        const std::string found = settlesAt(state[0], state[1]);
        ASSERT_EQ(found, "") << "step " << step << ", " << what << " was lost: " << found << "\n"
                             << _gpio->errors();
    }
}

// A schedule the portal set while veskGpio was down has its alarm clock armed
// once veskGpio runs.
TEST_F(RelayRoad, AScheduleSetWhileVeskGpioIsDownIsArmedOnceItRuns)
{
    startGpio();
    startHttpd();
    _gpio->stop(SIGKILL);
    nlohmann::json list = buttons();
    bool found = false;
    for (nlohmann::json& button : list)
        if (button.value("group", -1) == 0 && button.value("id", -1) == 0
            && button.value("type", "") == "alarm") {
            button["value"] = nlohmann::json::array({ "true", "on", "08:00:00" });
            found = true;
        }
    ASSERT_TRUE(found) << list;
    ASSERT_EQ(httpRequest(_port, "POST", "/api/v1/device/buttons", {}, list.dump()).body,
        R"({ "returnCodeName": "Ok", "returnCode": 1 })");
    launchGpio();
    auto armed = [&] {
        for (const auto& [app, alarm, seconds] : bus().listAlarms())
            if (app == 3 && alarm == 1 && seconds == 8 * 3600)
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(armed, std::chrono::seconds(30))) << _gpio->errors();
    EXPECT_EQ(item(906), "true");
}

// The mirror of the press read before a list is applied: a press of relay 2,
// read by the poller (held between its request for relay 2 and the answer)
// while the portal's list, which switches relay 1 only, waits for the
// dispatch thread. The list leaves relay 2 as it was: the press stands.
TEST_F(RelayRoad, APressOfRelay2ReadBeforeAListForRelay1IsAppliedAndReportedAfterItStands)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    nlohmann::json list = buttons();
    for (nlohmann::json& button : list)
        if (button.value("group", -1) == 0 && button.value("type", "") == "button")
            button["value"] = nlohmann::json::array({ "true" });

    HeldThread dispatch;
    ASSERT_EQ(holdDispatchThread(dispatch), "") << _gpio->errors();
    HeldThread poller;
    ASSERT_EQ(holdPollerInRelayRead(poller, dispatch.tid(), 1), "") << _gpio->errors();
    ASSERT_EQ(ctl("press 2"), "ok\n");
    HttpReply reply = httpRequest(_port, "POST", "/api/v1/device/buttons", {}, list.dump());
    EXPECT_EQ(reply.body, R"({ "returnCodeName": "Ok", "returnCode": 1 })");
    ASSERT_TRUE(bus().waitForJournal("signal 11", 1));
    dispatch.release();
    // The list's relay 1 is applied; the handler then has time to reach
    // relay 2 if it drives it, waiting for the held poller.
    ASSERT_TRUE(bus().waitForJournal("map 3 1 {'0x00': <'true'>}", 1, 15000)) << _gpio->errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    poller.release();

    EXPECT_EQ(settlesAt("true", "true"), "") << _gpio->errors();
}

// A list written without its signal 11 (its writer ended first) waits for a
// look: an alarm clock's check applies it. A press of the other relay, read
// by the poller (held between its request and the answer) before that look
// and reported after it, stands: the list switches its own relay only. Both
// orders.
TEST_F(RelayRoad, AListWaitingForItsSignalAppliedAtAnAlarmClocksLookLeavesAPressOfTheOtherRelay)
{
    startGpio();
    startHttpd();
    ASSERT_EQ(settlesAt("false", "false"), "");
    std::string state[2] = { "false", "false" };
    for (int pressed : { 1, 0 }) {
        const int listed = 1 - pressed;
        SCOPED_TRACE("a press of relay " + std::to_string(pressed + 1) + ", a list for relay "
            + std::to_string(listed + 1));
        GVariant* reply = bus().call(
            "org.vesk.Manager", "SetAlarmClock", g_variant_new("(iiii)", 3, 1, 1, 3 * 3600), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
        nlohmann::json list = nlohmann::json::parse(item(604), nullptr, false);
        for (nlohmann::json& button : list)
            if (button.value("group", -1) == listed && button.value("type", "") == "button")
                button["value"] = nlohmann::json::array({ state[listed] == "true" ? "false" : "true" });

        HeldThread dispatch;
        ASSERT_EQ(holdDispatchThread(dispatch), "") << _gpio->errors();
        HeldThread poller;
        ASSERT_EQ(holdPollerInRelayRead(poller, dispatch.tid(), pressed), "") << _gpio->errors();
        ASSERT_EQ(ctl("press " + std::to_string(pressed + 1)), "ok\n");
        reply = bus().call("org.vesk.Manager", "SetItem",
            g_variant_new("(iss)", 604, "buttons", list.dump().c_str()), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
        ASSERT_TRUE(bus().fireAlarm(3, 1));
        const int checks = logCount("checkSocketTimer state_db_id =[6]");
        dispatch.release();
        // The check applies the list; it then has time to reach the pressed
        // relay if it drives it, waiting for the held poller.
        ASSERT_TRUE(waitUntil([&] { return logCount("checkSocketTimer state_db_id =[6]") > checks; }, kWait))
            << _gpio->errors();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        poller.release();

        for (int group : { pressed, listed })
            state[group] = state[group] == "true" ? "false" : "true";
        ASSERT_EQ(settlesAt(state[0], state[1]), "") << _gpio->errors();
    }
}
