// A button pressed in the owner's Telegram chat switches relay 1: the
// bridge's poll reply reaches item 604 and signal 11, and veskGpio (under
// the simulator's preload library) switches the board's relay.
#include "GpioOnBusFixture.h"
#include "TelegramMock.h"

#include "central/DbusGMainLoop.h"
#include "common/veskEncry.h"
#include "support/BusClientTest.h"

#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>

namespace {

constexpr std::chrono::milliseconds kWait(20000);

class TelegramRelay : public GpioOnBusFixture {
protected:
    // The bridge goes before the base fixture's own teardown. A failed ASSERT skips the stop at
    // the end of the test, so the process may still be held here.
    void TearDown() override
    {
        _bridge.reset();
        GpioOnBusFixture::TearDown();
    }

    std::unique_ptr<ChildProcess> _bridge;
};

// The value is a string whatever the type says, so even an int entry carries its number as text.
nlohmann::json entry(const std::string& name, const std::string& type, const std::string& value)
{
    return { { "name", name }, { "desc", "" }, { "type", type }, { "value", value } };
}

} // namespace

TEST_F(TelegramRelay, ButtonFromTheChatSwitchesRelay1)
{
    TelegramMock& mock = TelegramMock::shared();
    mock.clear();
    // The mock's state and item 504 must hold the same token.
    const std::string authen = "au-5b0c3f7e9d1a2b4c6d8e0f1a3b5c7d9e1f2a3b4c";
    mock.setState({ { "authen", authen } });
    DbusGMainLoop::getInstance()->start();
    BusClient items;
    ASSERT_EQ(items.connect(), 1);
    items.setItem(1, "M0123456789abcdef0123456789abcde", "H0123456789abcdef0123456789abcdef0123456");
    items.setItem(508, "TelegramUrl", mock.url(0));
    items.setItem(504, "TelegramAuthen", authen);
    // The items are written before either daemon is launched, so both can find them from their
    // start.
    startGpio();

    _bridge = std::make_unique<ChildProcess>(
        std::vector<std::string> { programPath("socialmedia/veskSocialMedia"), "--logs" },
        options({ { "SSL_CERT_FILE", mock.caPath() } }));
    ASSERT_TRUE(bus().waitForJournal("signal 610", 1, 20000)) << _bridge->errors();
    const std::string press = R"([{"group":0,"id":0,"text":"1","type":"button","value":["true"]}])";
    // The reply is scripted before signal 205 sets the polling going. Its timestamp lies 3600 s
    // ahead of the test's clock, and the button list travels as base64 of its JSON text.
    mock.script({ { "/ep0/device/oauth/updateInteractive",
        { { { "body",
            nlohmann::json::array({ entry("jsonTimestamp", "int", std::to_string(time(nullptr) + 3600)),
                entry("jsonButtons", "base64/json", veskEncry::base64Encode(press)) }) } } } } });
    // Taken before the press can arrive, so frames from veskGpio's start are not counted below.
    const uint64_t from = lastSeq() + 1;
    // Internet up: the bearer token, then the poll (central timers run at a
    // twentieth of their periods here).
    items.setSignal(205);
    // Timer 1 of app 10 has to be listed before it can be fired by hand.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& timer : bus().listTimers())
                if (std::get<0>(timer) == 10 && std::get<1>(timer) == 1)
                    return true;
            return false;
        },
        kWait));
    ASSERT_TRUE(bus().fireTimer(10, 1));

    EXPECT_TRUE(waitUntil([&] { return ctl("relays").find("relay1 on") != std::string::npos; }, kWait))
        << _bridge->errors() << _gpio->errors();
    auto frames = boardFrames(from);
    // Exactly one frame: a repeated switch of the relay would fail here too.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "01 00 01"), 1);
    EXPECT_TRUE(bus().waitForJournal("signal 11", 1));
    std::string key;
    std::string buttons;
    items.getItem(604, key, buttons);
    // A substring match, so other buttons in the list do not matter, but key order and the lack of
    // blanks do.
    EXPECT_NE(
        buttons.find(R"("group":0,"id":0,"text":"1","type":"button","value":["true"])"), std::string::npos)
        << buttons;
    for (const auto& record : mock.records())
        EXPECT_TRUE(record["problems"].empty()) << record;
    // Stopped here rather than left to TearDown, which does not check the exit status.
    EXPECT_EQ(_bridge->stop(SIGTERM), 0);
    EXPECT_EQ(items.errors, 0);
}
