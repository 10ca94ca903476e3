// veskInterpreter as a program, against the manager service on a private bus.
#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "common/veskEncry.h"
#include "records/JsonHttpd.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace {

class Client : public DbusManagerClient {
public:
    void onServiceError() override { }
};

using namespace std::chrono_literals;

class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrivateBus::shared().reset();
        root = std::make_unique<TestRoot>();
        client = std::make_unique<Client>();
        ASSERT_EQ(1, client->connect());
        std::vector<JsonHttpd::JsonHttpdButton> buttons(2);
        for (int i = 0; i < 2; ++i) {
            buttons[i].type = "button";
            buttons[i].group = i;
            buttons[i].id = i;
            buttons[i].value = { "false" };
        }
        client->getGpioInfoStore()->setPhysButtons(buttons);
        client->getSocialMediaInfoStore()->setMaxTelegram(10);
    }

    void TearDown() override
    {
        client.reset();
        root.reset();
    }

    // Stores a script, switches block programming on and tells the daemon.
    void enableScript(const std::string& script)
    {
        root->writeFile("/opt/vesk/config/interpreterScript", veskEncry::base64Encode(script));
        client->getHttpdInfoStore()->setBlocklyEnabled(true);
        client->setSignal(12);
        client->setSignal(14);
    }

    int count(const std::string& entry)
    {
        auto journal = PrivateBus::shared().journal();
        return static_cast<int>(std::count(journal.begin(), journal.end(), entry));
    }

    std::string relay(int index)
    {
        std::vector<JsonHttpd::JsonHttpdButton> buttons;
        client->getGpioInfoStore()->getPhysButtons(buttons);
        return index < static_cast<int>(buttons.size()) && !buttons[index].value.empty()
            ? buttons[index].value.front()
            : "";
    }

    // The daemon sends its heartbeat and has read its switches and scripts
    // once its worker has begun a pass. A switch written before that read
    // can be lost: the read of an item still empty writes its default back.
    bool ready(ChildProcess& daemon)
    {
        return waitUntil(
            [&] {
                return count("signal 609") >= 1
                    && daemon.errors().find("processInterpreter interval=") != std::string::npos;
            },
            60s);
    }

    std::unique_ptr<ChildProcess> start(const char* scale = "0.01")
    {
        ChildProcess::Options options;
        options.env = { { "VESK_TIME_SCALE", scale } };
        options.io = ChildProcess::Io::Capture;
        options.outputDir = root->dir();
        return std::make_unique<ChildProcess>(
            std::vector<std::string> { programPath("interpreter/veskInterpreter") }, options);
    }

    std::unique_ptr<TestRoot> root;
    std::unique_ptr<Client> client;
};

TEST_F(DaemonTest, HelpAndVersionEndAtOnce)
{
    for (const char* option : { "--help", "-h" }) {
        ChildProcess::Options options;
        options.io = ChildProcess::Io::Capture;
        options.outputDir = root->dir();
        ChildProcess daemon({ programPath("interpreter/veskInterpreter"), option }, options);
        EXPECT_EQ(daemon.wait(10s), 0) << option;
        EXPECT_EQ(daemon.output(), "") << option;
    }
    const std::regex banner(
        "This file was built with:\n\t\tDate:\t[^\n]+\n\t\tUser:\t[^\n]*\n\t\tVersion:\t1\\.0\n");
    for (const char* option : { "--version", "-v" }) {
        ChildProcess::Options options;
        options.io = ChildProcess::Io::Capture;
        options.outputDir = root->dir();
        ChildProcess daemon({ programPath("interpreter/veskInterpreter"), option }, options);
        EXPECT_EQ(daemon.wait(10s), 0) << option;
        EXPECT_TRUE(std::regex_match(daemon.output(), banner)) << daemon.output();
    }
}

TEST_F(DaemonTest, EnabledScriptTogglesRelayOnEveryPass)
{
    auto daemon = start();
    ASSERT_TRUE(ready(*daemon)) << daemon->errors();
    enableScript("(extern READ_RELAY1) (extern WRITE_RELAY1)\n"
                 "(if (READ_RELAY1) (WRITE_RELAY1 0) (WRITE_RELAY1 1))\n");
    bool sawOn = false;
    bool sawOffAgain = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::string state = relay(0);
            sawOn = sawOn || state == "true";
            sawOffAgain = sawOffAgain || (sawOn && state == "false");
            return sawOffAgain && count("signal 11") >= 3;
        },
        30s))
        << daemon->errors();
    EXPECT_EQ(relay(1), "false");
    EXPECT_EQ(daemon->stop(SIGTERM, 20s), 0);
}

TEST_F(DaemonTest, AsScriptBeforeBlocksBeforeMl)
{
    // Each script leaves its own pair of relay states.
    auto script = [](int relay1, int relay2) {
        return veskEncry::base64Encode("(extern WRITE_RELAY1) (extern WRITE_RELAY2) (WRITE_RELAY1 "
            + std::to_string(relay1) + ") (WRITE_RELAY2 " + std::to_string(relay2) + ")");
    };
    root->writeFile("/opt/vesk/config/interpreterScriptAS", script(1, 0));
    root->writeFile("/opt/vesk/config/interpreterScript", script(0, 1));
    root->writeFile("/opt/vesk/config/interpreterScriptML", script(1, 1));
    // Switched on before the daemon starts, which reads them once (see ready).
    HttpdInfoStore* store = client->getHttpdInfoStore();
    store->setASEnabled(true);
    store->setBlocklyEnabled(true);
    store->setMLEnabled(true);
    auto daemon = start();
    ASSERT_TRUE(ready(*daemon)) << daemon->errors();
    auto tell = [&] {
        for (int signal : { 12, 13, 16, 14, 15, 17 })
            client->setSignal(signal);
    };
    tell();
    // Waits for the pair of relay states; the switches and scripts are
    // announced again now and then, in case a read of the busy central
    // service failed.
    auto relays = [&](const char* first, const char* second) {
        int polls = 0;
        return waitUntil(
            [&] {
                if (++polls % 100 == 0)
                    tell();
                return relay(0) == first && relay(1) == second;
            },
            90s);
    };
    EXPECT_TRUE(relays("true", "false")) << "the AS script did not run";
    store->setASEnabled(false);
    client->setSignal(13);
    EXPECT_TRUE(relays("false", "true")) << "the block script did not run";
    store->setBlocklyEnabled(false);
    client->setSignal(12);
    EXPECT_TRUE(relays("true", "true")) << "the ML script did not run";
    EXPECT_EQ(daemon->stop(SIGTERM, 20s), 0);
}

TEST_F(DaemonTest, PassIntervalModeAndAnEmptiedScript)
{
    auto daemon = start();
    ASSERT_TRUE(ready(*daemon)) << daemon->errors();
    enableScript("(extern READ_RELAY1) (extern WRITE_RELAY1)\n"
                 "(if (READ_RELAY1) (WRITE_RELAY1 0) (WRITE_RELAY1 1))\n");
    auto running = [&] {
        const int before = count("signal 11");
        return waitUntil([&] { return count("signal 11") >= before + 2; }, 60s);
    };
    // The passes, by their log line: each run of the script switches the
    // relay once.
    auto passes = [&](const std::string& line = "processInterpreter interval=") {
        const std::string log = daemon->errors();
        int n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    };
    // Three passes in a row without a run of the script.
    auto stopped = [&](const char* what) {
        const int first = count("signal 11");
        int switched = first;
        int since = passes();
        EXPECT_TRUE(waitUntil(
            [&] {
                const int now = passes();
                const int switches = count("signal 11");
                if (switches != switched) {
                    switched = switches;
                    since = now;
                }
                return now >= since + 3;
            },
            60s))
            << what << ": " << count("signal 11") - first << " runs meanwhile";
    };
    ASSERT_TRUE(running()) << daemon->errors();

    client->getSocialMediaInfoStore()->setVisualProgrammingMode(0);
    stopped("mode 0");
    client->getSocialMediaInfoStore()->setVisualProgrammingMode(1);
    EXPECT_TRUE(running());

    // 1000 s between passes (10 s at this time scale): once a pass has waited
    // that long, the next one comes 10 s later, so a few seconds see at most
    // the run of the pass just logged.
    client->getGpioInfoStore()->setInterpreterInterval(1000);
    ASSERT_TRUE(waitUntil([&] { return passes("processInterpreter interval=[1000]") >= 1; }, 60s))
        << daemon->errors();
    const int before = count("signal 11");
    std::this_thread::sleep_for(3s);
    EXPECT_LE(count("signal 11"), before + 1) << "interval 1000 s";
    client->getGpioInfoStore()->setInterpreterInterval(1);
    EXPECT_TRUE(running());

    root->writeFile("/opt/vesk/config/interpreterScript", "");
    client->setSignal(14);
    stopped("emptied script");
    EXPECT_EQ(daemon->stop(SIGTERM, 20s), 0);
}

TEST_F(DaemonTest, OneNotificationPerFailureStreak)
{
    auto daemon = start();
    ASSERT_TRUE(ready(*daemon)) << daemon->errors();
    auto failures = [&] {
        const std::string errors = daemon->errors();
        int n = 0;
        for (std::size_t at = 0; (at = errors.find("Interpreter error exception!", at)) != std::string::npos;
             ++at)
            ++n;
        return n;
    };
    enableScript("(+ 1 2 3)");
    ASSERT_TRUE(waitUntil([&] { return failures() >= 3; }, 30s)) << daemon->errors();
    EXPECT_EQ(count("signal 1104"), 1);
    std::string request;
    int length = 0;
    client->getText(102, request, length);
    EXPECT_EQ(veskEncry::base64Decode(request), "Interpreter error exception!") << request;
    std::string list;
    std::string key;
    client->getItem(852, key, list);
    EXPECT_NE(list.find("Interpreter error exception!"), std::string::npos);
    EXPECT_EQ(list.find("Interpreter error exception!"), list.rfind("Interpreter error exception!"));

    // A good run ends the streak; the next failure notifies again.
    enableScript(
        "(extern WRITE_VOLATILE_VAR_01)(WRITE_VOLATILE_VAR_01 1)(extern WRITE_RELAY2)(WRITE_RELAY2 1)");
    ASSERT_TRUE(waitUntil([&] { return relay(1) == "true"; }, 30s)) << daemon->errors();
    // A script the evaluator cannot carry out fails like any other, pass after pass.
    const int before = failures();
    enableScript("(lambda mk x (lambda h y (+ x y)))(mk 1)(h 2)");
    ASSERT_TRUE(waitUntil([&] { return count("signal 1104") == 2 && failures() >= before + 3; }, 30s))
        << daemon->errors();
    EXPECT_EQ(daemon->stop(SIGTERM, 20s), 0);
}

TEST_F(DaemonTest, StopEndsAnHourLongDelay)
{
    // At this scale the hour lasts six minutes.
    auto daemon = start("0.1");
    ASSERT_TRUE(ready(*daemon)) << daemon->errors();
    enableScript("(extern WRITE_RELAY2)(WRITE_RELAY2 1)(extern WRITE_DELAY_HOURS)(WRITE_DELAY_HOURS 1)");
    ASSERT_TRUE(waitUntil([&] { return relay(1) == "true"; }, 30s)) << daemon->errors();
    EXPECT_EQ(daemon->stop(SIGTERM, 30s), 0) << daemon->errors();
    EXPECT_NE(daemon->errors().find("Sig received 15"), std::string::npos) << daemon->errors();
}

} // namespace
