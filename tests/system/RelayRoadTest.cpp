// The road of one request: a relay switched from the portal's API reaches the
// companion board. veskHttpd and veskGpio (under the simulator's preload
// library) share the private bus with the manager service.
#include "GpioOnBusFixture.h"
#include "HeldThread.h"
#include "HttpTestClient.h"

#include "common/veskEncry.h"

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

namespace {

constexpr std::chrono::milliseconds kWait(15000);

class RelayRoad : public GpioOnBusFixture {
protected:
    void TearDown() override
    {
        _httpd.reset();
        GpioOnBusFixture::TearDown();
    }

    void startHttpd()
    {
        std::filesystem::create_directories(_root->path("/opt/vesk/config"));
        ASSERT_TRUE(writeSelfSignedCertificate(
            _root->path("/opt/vesk/config/server.pem"), _root->path("/opt/vesk/config/server.key")));
        _ports = std::make_unique<ReservedPorts>(2);
        const ReservedPorts& ports = *_ports;
        _port = ports[0];
        _httpd = std::make_unique<ChildProcess>(
            std::vector<std::string> { programPath("httpd/veskHttpd"), "--test", "--start" },
            options({ { "VESK_HTTP_PORT", std::to_string(ports[0]) },
                { "VESK_HTTPS_PORT", std::to_string(ports[1]) } }));
        ASSERT_TRUE(waitUntil([&] { return portAnswers(_port); }, kWait)) << _httpd->errors();
    }

    // The button list of a GET.
    nlohmann::json buttons()
    {
        HttpReply reply = httpRequest(_port, "GET", "/api/v1/device/buttons");
        return nlohmann::json::parse(reply.body, nullptr, false);
    }
    // The button of a relay (group 0 or 1) in a list; empty when absent.
    static nlohmann::json relayIn(const nlohmann::json& list, int group)
    {
        if (list.is_array())
            for (const nlohmann::json& button : list)
                if (button.value("group", -1) == group && button.value("type", "") == "button")
                    return button;
        return nlohmann::json::object();
    }
    nlohmann::json relay1() { return relayIn(buttons(), 0); }

    std::string item(int id)
    {
        GVariant* reply = bus().call("org.vesk.Manager", "GetItem", g_variant_new("(i)", id), "(ss)");
        if (!reply)
            return "";
        const gchar* key = nullptr;
        const gchar* value = nullptr;
        g_variant_get(reply, "(&s&s)", &key, &value);
        std::string text = value;
        g_variant_unref(reply);
        return text;
    }
    int logCount(const std::string& line)
    {
        const std::string errors = _gpio->errors();
        int count = 0;
        for (size_t at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1))
            ++count;
        return count;
    }

    // Holds veskGpio's dispatch thread: of its threads that wait in a futex,
    // the one whose hold keeps an expiry of a timer of its own from being
    // handled. The expiries of the probe timer log a line and do nothing else.
    // Empty when held; else why not, within a minute.
    std::string holdDispatchThread(HeldThread& held)
    {
        const std::string probe = "onPropertyUpdateTimeOut::appId=[3] and id=[99]";
        GVariant* armed = bus().call(
            "org.vesk.Manager", "SetTimeout", g_variant_new("(iiii)", 3, 99, 3, 86400000), nullptr);
        if (!armed)
            return "holding the dispatch thread: the probe timer could not be armed";
        g_variant_unref(armed);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int tried = 0;
        // A thread busy at the moment is no candidate: look again.
        while (std::chrono::steady_clock::now() < deadline) {
            for (pid_t tid : HeldThread::unnamedThreadsInFutexWait(_gpio->pid())) {
                const int handled = logCount(probe);
                if (!held.hold(tid))
                    continue;
                ++tried;
                if (!bus().fireTimer(3, 99))
                    return "holding the dispatch thread: the probe timer could not be fired";
                if (!waitUntil([&] { return logCount(probe) > handled; }, std::chrono::milliseconds(5000)))
                    return "";
                held.release();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return "holding the dispatch thread: within 60 s none of the " + std::to_string(tried)
            + " holds of veskGpio's threads kept the probe timer's expiry from being handled";
    }

    // Holds veskGpio's relay poller between its request for relay 1's state
    // and the read of the answer: of the threads but the main and the
    // dispatch thread, the one whose hold stops the bus, held again at random
    // moments until that request is the last transfer. The board answers with
    // its state at the read. Empty when held; else why not, within 90 s.
    std::string holdPollerInRelay1Read(HeldThread& held, pid_t dispatch)
    {
        const std::string task = "/proc/" + std::to_string(_gpio->pid()) + "/task/";
        std::minstd_rand random(12345);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        pid_t poller = 0;
        int holds = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<pid_t> candidates;
            std::error_code gone;
            if (poller)
                candidates.push_back(poller);
            else
                for (std::filesystem::directory_iterator entry(task, gone), end; !gone && entry != end;
                     entry.increment(gone))
                    candidates.push_back(static_cast<pid_t>(std::stoi(entry->path().filename().string())));
            if (gone)
                return "holding the poller: veskGpio's threads cannot be listed: " + gone.message();
            for (pid_t tid : candidates) {
                if (tid == _gpio->pid() || tid == dispatch || !held.hold(tid))
                    continue;
                ++holds;
                const uint64_t seq = lastSeq();
                // On a busy machine the bus may also be still for a while
                // because the poller did not run: a thread taken for the
                // poller that lets the bus go on while held is not it.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                poller = lastSeq() == seq ? tid : 0;
                if (poller) {
                    const auto recent = transfers(-1, seq > 3 ? seq - 3 : 0);
                    if (!recent.empty() && recent.back().address == 5 && recent.back().kind == 'W'
                        && recent.back().bytes == std::vector<uint8_t> { 0x02, 0x05, 0x07 })
                        return "";
                }
                held.release();
                // Off the poll's beat: a hold and release shift its steps.
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
            }
        }
        return "holding the poller: within 90 s none of " + std::to_string(holds)
            + " holds of veskGpio's threads caught it between relay 1's request and its read";
    }

    // A relay's state on the board and in the hub's records: "true", "false",
    // or what was found instead.
    struct Sides {
        std::string board, item, stored, api;
        bool all(const std::string& state) const
        {
            return board == state && item == state && stored == state && api == state;
        }
    };
    static std::string valueText(const nlohmann::json& list, int group)
    {
        const nlohmann::json value = relayIn(list, group).value("value", nlohmann::json());
        return value.is_array() && value.size() == 1 && value[0].is_string() ? value[0].get<std::string>()
                                                                             : value.dump();
    }
    Sides sides(int group)
    {
        Sides s;
        const std::string relays = ctl("relays");
        const std::string name = "relay" + std::to_string(group + 1);
        s.board = relays.find(name + " on") != std::string::npos
            ? "true"
            : (relays.find(name + " off") != std::string::npos ? "false" : relays);
        s.item = item(900 + group);
        s.stored = valueText(nlohmann::json::parse(item(604), nullptr, false), group);
        s.api = valueText(buttons(), group);
        return s;
    }
    static std::string describe(const Sides& s)
    {
        return "board " + s.board + ", item " + s.item + ", item 604 " + s.stored + ", API " + s.api;
    }
    std::string text(int id)
    {
        GVariant* reply = bus().call("org.vesk.Manager", "GetText", g_variant_new("(i)", id), "(si)");
        if (!reply)
            return "";
        const gchar* value = nullptr;
        gint32 length = 0;
        g_variant_get(reply, "(&si)", &value, &length);
        std::string result = value;
        g_variant_unref(reply);
        return result;
    }
    // The switch-state text (text 6) of two relay states, in English.
    static std::string switchState(const std::string& relay1, const std::string& relay2)
    {
        auto word = [](const std::string& state) { return state == "true" ? " On " : " Off "; };
        return veskEncry::base64Encode(" " + std::string(word(relay1)) + " " + word(relay2));
    }
    // Empty when both relays reach the states given on every side (text 6
    // too) within the deadline and still show them a second later (twenty
    // of veskGpio's scaled seconds, some sixty polls); else what was found.
    std::string settlesAt(const std::string& relay1, const std::string& relay2)
    {
        auto agree = [&] {
            return sides(0).all(relay1) && sides(1).all(relay2) && text(6) == switchState(relay1, relay2);
        };
        if (waitUntil(agree, std::chrono::seconds(30))) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (agree())
                return "";
        }
        return "relay 1 wanted " + relay1 + ": " + describe(sides(0)) + "; relay 2 wanted " + relay2 + ": "
            + describe(sides(1)) + "; text 6 " + veskEncry::base64Decode(text(6));
    }
    // GETs the list, sets a relay's button in it and POSTs it: true when
    // acknowledged.
    bool postRelay(int group, const std::string& state)
    {
        nlohmann::json list = buttons();
        bool found = false;
        for (nlohmann::json& button : list)
            if (button.value("group", -1) == group && button.value("type", "") == "button") {
                button["value"] = nlohmann::json::array({ state });
                found = true;
            }
        return found
            && httpRequest(_port, "POST", "/api/v1/device/buttons", {}, list.dump()).body
            == R"({ "returnCodeName": "Ok", "returnCode": 1 })";
    }

    std::unique_ptr<ReservedPorts> _ports; // outlives the daemon that binds them
    std::unique_ptr<ChildProcess> _httpd;
    int _port = 0;
};

} // namespace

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

// The road as an owner meets it: switches from the portal mixed with presses
// on the board and two kills of veskGpio, one switch posted while it is down
// and one just after it starts again. Each step ends with board and records
// equal to the last switch; the first step that does not names itself.
TEST_F(RelayRoad, FortySwitchesAmongPressesAndTwoKillsAllReachTheBoardAndTheRecords)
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
            what = "switch " + std::to_string(switches) + " (relay " + std::to_string(group + 1) + " "
                + state[group];
            if (switches == 13) {
                _gpio->stop(SIGKILL);
                ASSERT_TRUE(postRelay(group, state[group])) << what;
                std::this_thread::sleep_for(std::chrono::seconds(1));
                launchGpio();
                what += ", posted while veskGpio was down)";
            } else if (switches == 29) {
                _gpio->stop(SIGKILL);
                launchGpio();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ASSERT_TRUE(postRelay(group, state[group])) << what;
                what += ", posted 0.3 s after veskGpio started again)";
            } else {
                ASSERT_TRUE(postRelay(group, state[group])) << what;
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
