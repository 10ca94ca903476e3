// The road of one request: a relay switched from the portal's API reaches the
// companion board. veskHttpd and veskGpio (under the simulator's preload
// library) share the private bus with the manager service.
#include "GpioOnBusFixture.h"
#include "HeldThread.h"
#include "HttpTestClient.h"

#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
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
    bool holdDispatchThread(HeldThread& held)
    {
        const std::string probe = "onPropertyUpdateTimeOut::appId=[3] and id=[99]";
        GVariant* armed = bus().call(
            "org.vesk.Manager", "SetTimeout", g_variant_new("(iiii)", 3, 99, 3, 86400000), nullptr);
        if (!armed)
            return false;
        g_variant_unref(armed);
        // A thread busy at the moment is no candidate: look again a few times.
        for (int round = 0; round < 5; ++round) {
            for (pid_t tid : HeldThread::unnamedThreadsInFutexWait(_gpio->pid())) {
                const int handled = logCount(probe);
                if (!held.hold(tid))
                    continue;
                if (!bus().fireTimer(3, 99))
                    return false;
                if (!waitUntil([&] { return logCount(probe) > handled; }, std::chrono::milliseconds(5000)))
                    return true;
                held.release();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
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
    ASSERT_TRUE(holdDispatchThread(held)) << _gpio->errors();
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
