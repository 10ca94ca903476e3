// The road of one request: a relay switched from the portal's API reaches the
// companion board. veskHttpd and veskGpio (under the simulator's preload
// library) share the private bus with the manager service.
#include "GpioOnBusFixture.h"
#include "HttpTestClient.h"

#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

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

    // The button of relay 1 (group 0) in a GET of the list; empty when absent.
    nlohmann::json relay1()
    {
        HttpReply reply = httpRequest(_port, "GET", "/api/v1/device/buttons");
        nlohmann::json list = nlohmann::json::parse(reply.body, nullptr, false);
        if (list.is_array())
            for (const nlohmann::json& button : list)
                if (button.value("group", -1) == 0 && button.value("type", "") == "button")
                    return button;
        return nlohmann::json::object();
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
}
