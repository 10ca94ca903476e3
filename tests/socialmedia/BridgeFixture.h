#ifndef VESK_TESTS_SOCIALMEDIA_BRIDGEFIXTURE_H
#define VESK_TESTS_SOCIALMEDIA_BRIDGEFIXTURE_H

#include "TelegramMock.h"

#include "support/BusClientTest.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// veskSocialMedia as a process on the private bus with the manager service,
// its three endpoints on the Telegram mock. Central timers run a thousand
// times slower than their periods, so the tests fire the ones they need.
class BridgeFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Points the three endpoints (items 508 to 510) at a mock of the test's
    // own instead of the shared one; the daemon trusts its authority.
    void useService(TelegramMock& service);
    TelegramMock& service() { return _service ? *_service : mock(); }

    // The hub is registered: the mock and item 504 know one authentication
    // text. With a bearer token, item 503 holds one the mock issued.
    void registered(bool withBearerToken = true);
    void startDaemon(const std::vector<std::pair<std::string, std::string>>& env = {});
    // Stops the daemon if one runs, cancels its timers, registers the hub
    // with an empty mock again and starts a new daemon.
    void restartDaemon(const std::vector<std::pair<std::string, std::string>>& env = {});
    // Starts a case of a loop against one daemon, which reads its endpoint
    // URL only at its start: the bearer token (item 503, which the daemon
    // reads for each request) becomes one the service issued that ends with
    // a tag of this case alone, and script (its paths without the tag)
    // becomes the service's script. A request the daemon gave up on in an
    // earlier case carries that case's tag and takes none of these replies.
    // Returns the tag.
    std::string startCase(const nlohmann::json& script);
    // Signal 205, then waits until the poll timer is armed.
    void online();
    // Waits until the daemon's timer is armed, then fires it. The poll
    // timer (2) waits first for the longest period it may be armed with, at
    // the daemon's time scale: an earlier expiry would count as one that
    // waited behind the last poll, which must have started before (a poll
    // made on a signal or a map message: its request is at the mock).
    void fire(int timerId);
    // Fires the poll and waits until the mock has one more poll request.
    void poll();
    // Waits until the daemon has handled what reached it before: a web hook
    // request (signal 1107) prints a line first and, with the web hook switch
    // off, does nothing else. The daemon takes one signal, one expiry and one
    // map message per round, the signal first: an expiry or a map message
    // waiting beside the request may be handled just after it, so waiting
    // for one of those takes two rounds.
    void settle(int rounds = 1);

    std::string item(int id);
    std::string text(int id);
    // How often the text occurs in the output.
    static size_t occurrences(const std::string& output, const std::string& text);
    // A script as the service frames it: its MD5, a separator and the script.
    static std::string framedScript(const std::string& content);
    void setItem(int id, const std::string& key, const std::string& value)
    {
        _items->setItem(id, key, value);
    }
    bool timerArmed(int timerId);
    bool journalHas(const std::string& entry);
    bool waitJournal(const std::string& entry, int count = 1);
    bool waitRequests(const std::string& path, size_t count);
    // The daemon's log (standard error).
    std::string log() const;

    static PrivateBus& bus() { return PrivateBus::shared(); }
    static TelegramMock& mock() { return TelegramMock::shared(); }

    std::unique_ptr<TestRoot> _root;
    std::unique_ptr<BusClient> _items;
    std::unique_ptr<ChildProcess> _daemon;
    // The daemon's VESK_TIME_SCALE.
    double _timeScale = 0.05;
    TelegramMock* _service = nullptr;
    // Put in front of the daemon's command line (a program that runs it).
    std::vector<std::string> _launcher;
    // Secrets the test handed out; none may appear in the log.
    std::vector<std::string> _secrets;
};

inline const char* const kManufacturerId = "M0123456789abcdef0123456789abcde";
inline const char* const kHardwareId = "H0123456789abcdef0123456789abcdef0123456";
inline const char* const kAuthen = "au-5b0c3f7e9d1a2b4c6d8e0f1a3b5c7d9e1f2a3b4c";
inline const char* const kBearer = "bt-0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c";
inline const char* const kBotToken = "123456789:AAH-bot-token-of-the-owner-0123456789";
inline const char* const kPoll = "/device/oauth/updateInteractive";

#endif
