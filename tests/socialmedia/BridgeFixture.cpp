/*
 * Runs the daemon for each test against a bus, a manager service and a Telegram mock that the
 * tests share. SetUp() fills the items the daemon reads, a test then calls registered(),
 * startDaemon() and online(), and drives the daemon with fire(), poll() and settle(). What the
 * daemon did is read back from the bus journal, the items, the mock's request records and its
 * captured output. TearDown() checks the log for secrets before it stops the daemon. The mock in
 * use, the time scale and the list of secrets are the state these steps share.
 */
#include "BridgeFixture.h"

#include "central/DbusGMainLoop.h"
#include "common/veskEncry.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>

void BridgeFixture::SetUpTestSuite()
{
    DbusGMainLoop::getInstance()->start();
    PrivateBus::shared();
    TelegramMock::shared();
}

void BridgeFixture::SetUp()
{
    _root = std::make_unique<TestRoot>();
    ASSERT_TRUE(bus().startManager());
    bus().reset();
    // The daemon's timers never fire by themselves: the tests fire them.
    bus().setTimeScale(1000);
    mock().clear();
    _items = std::make_unique<BusClient>(0);
    ASSERT_EQ(_items->connect(), 1);
    setItem(1, kManufacturerId, kHardwareId);
    setItem(508, "TelegramUrl", mock().url(0));
    setItem(509, "TelegramUrl01", mock().url(1));
    setItem(510, "TelegramUrl02", mock().url(2));
    _secrets = { kAuthen, kBearer, kBotToken };
}

void BridgeFixture::TearDown()
{
    // gtest runs TearDown() even after a failed ASSERT in SetUp(), so the daemon and the items may
    // both be null here.
    if (_daemon) {
        const std::string written = log();
        // An empty log would pass the search for secrets below, so the log must first prove that
        // it was written.
        EXPECT_NE(written.find("Set host"), std::string::npos) << "the log was not written";
        nlohmann::json state = service().state();
        for (const auto& token : state.value("tokens", nlohmann::json::array()))
            _secrets.push_back(token.get<std::string>());
        // An empty text is found in every string, so adding one would make the check below fail.
        if (!state.value("authen", std::string()).empty())
            _secrets.push_back(state["authen"].get<std::string>());
        for (const std::string& secret : _secrets)
            EXPECT_EQ(written.find(secret), std::string::npos) << "a secret reached the log: " << secret;
        EXPECT_EQ(_daemon->stop(SIGTERM), 0);
    }
    _daemon.reset();
    if (_items) {
        EXPECT_EQ(_items->errors, 0);
    }
    _items.reset();
    _root.reset();
}

void BridgeFixture::useService(TelegramMock& service)
{
    // Not owned: TearDown() still asks a running daemon's mock for its state, so the mock must
    // outlive the test body. Choose it before registered() and startDaemon(), which take the state
    // and the CA path from the mock in use.
    _service = &service;
    service.clear();
    setItem(508, "TelegramUrl", service.url(0));
    setItem(509, "TelegramUrl01", service.url(1));
    setItem(510, "TelegramUrl02", service.url(2));
}

void BridgeFixture::registered(bool withBearerToken)
{
    nlohmann::json state = { { "authen", kAuthen }, { "tokens", nlohmann::json::array() } };
    if (withBearerToken) {
        state["tokens"].push_back(kBearer);
        setItem(503, "TelegramToken", kBearer);
    }
    service().setState(state);
    setItem(504, "TelegramAuthen", kAuthen);
}

void BridgeFixture::startDaemon(const std::vector<std::pair<std::string, std::string>>& env)
{
    // The test's settings replace the defaults: one entry per name reaches
    // the daemon, whatever runs it.
    std::map<std::string, std::string> settings
        = { { "SSL_CERT_FILE", service().caPath() }, { "VESK_TIME_SCALE", "0.05" } };
    for (const auto& setting : env)
        settings[setting.first] = setting.second;
    // fire() turns central timer periods into real time with the scale the daemon really gets,
    // including one from env.
    _timeScale = std::stod(settings["VESK_TIME_SCALE"]);
    ChildProcess::Options options;
    options.env.assign(settings.begin(), settings.end());
    options.io = ChildProcess::Io::Capture;
    options.outputDir = _root->dir();
    // A daemon started before in this test left its heartbeats in the journal.
    const auto journal = bus().journal();
    // waitJournal() takes a total: with two old heartbeats in the journal, only the third shows
    // that the new daemon is up.
    const int beats = static_cast<int>(std::count(journal.begin(), journal.end(), "signal 610"));
    std::vector<std::string> command = _launcher;
    command.insert(command.end(), { programPath("socialmedia/veskSocialMedia"), "--logs" });
    _daemon = std::make_unique<ChildProcess>(command, options);
    ASSERT_TRUE(waitJournal("signal 610", beats + 1)) << log();
}

void BridgeFixture::restartDaemon(const std::vector<std::pair<std::string, std::string>>& env)
{
    if (_daemon) {
        ASSERT_EQ(_daemon->stop(SIGTERM), 0);
    }
    // The timers of the daemon before do not count for the new one.
    for (const auto& timer : bus().listTimers())
        if (std::get<0>(timer) == 10)
            _items->setTimeout(10, std::get<1>(timer), 2, 0);
    service().clear();
    registered();
    startDaemon(env);
}

std::string BridgeFixture::startCase(const nlohmann::json& script)
{
    // Static, so no two cases of this process share a tag, not even in different tests.
    static int cases = 0;
    const std::string tag = "case-" + std::to_string(++cases);
    const std::string token = std::string(kBearer) + "/" + tag;
    nlohmann::json state = service().state();
    state["tokens"].push_back(token);
    // The mock must know the token before item 503 offers it to the daemon. Earlier tokens stay in
    // the list, so TearDown() looks for them too.
    service().setState(state);
    setItem(503, "TelegramToken", token);
    nlohmann::json tagged = nlohmann::json::object();
    // In case 3, "/ep0/x" becomes "/case-3/ep0/x", while a key without a leading slash, such as
    // "$stall", stays as it is.
    for (const auto& entry : script.items())
        tagged[entry.key().rfind('/', 0) == 0 ? "/" + tag + entry.key() : entry.key()] = entry.value();
    service().script(tagged);
    return tag;
}

void BridgeFixture::online()
{
    _items->setSignal(205);
    ASSERT_TRUE(waitUntil([&] { return timerArmed(2); }, waitLimit())) << log();
}

void BridgeFixture::fire(int timerId)
{
    ASSERT_TRUE(waitUntil([&] { return timerArmed(timerId); }, waitLimit())) << log();
    if (timerId == 2) {
        // Armed with item 511, 5000 after a change, 30000 when the network
        // came up, 3 more after a web hook.
        int period = 5000;
        for (const auto& timer : bus().listTimers())
            if (std::get<0>(timer) == 10 && std::get<1>(timer) == 2)
                period = std::max(period, std::get<3>(timer));
        period = std::max(period, std::atoi(item(511).c_str()));
        // With a period of 5000 and a scale of 0.05, 5003 * 0.05 = 250.15 is rounded up to 251,
        // and one more makes 252 ms.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(static_cast<long>(std::ceil((period + 3) * _timeScale)) + 1));
    }
    ASSERT_TRUE(bus().fireTimer(10, timerId));
}

void BridgeFixture::poll()
{
    // Counted before the timer fires, or a quick request would already be included and the wait
    // would expect one too many.
    const size_t before = service().records(kPoll).size();
    // A failed ASSERT in fire() leaves only fire(), so the wait below still runs.
    fire(2);
    ASSERT_TRUE(waitRequests(kPoll, before + 1)) << log();
}

void BridgeFixture::settle(int rounds)
{
    auto printed = [&] { return occurrences(_daemon->output(), "onRequestWebHook"); };
    for (int round = 0; round < rounds; ++round) {
        const size_t before = printed();
        _items->setSignal(1107);
        ASSERT_TRUE(waitUntil([&] { return printed() > before; }, waitLimit())) << log();
    }
}

size_t BridgeFixture::occurrences(const std::string& output, const std::string& text)
{
    size_t count = 0;
    // Going on one character after each match counts overlapping ones too: "aa" occurs twice in
    // "aaa".
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++count;
    return count;
}

std::string BridgeFixture::framedScript(const std::string& content)
{
    std::string digest;
    veskEncry::md5Hex(content, digest);
    // The digest covers the content alone. It and the separator take 32 characters each, so the
    // content starts at offset 64.
    return digest + "c83f0a6d2e9b41758d0e6a3c1f47b92e" + content;
}

std::string BridgeFixture::item(int id)
{
    std::string key;
    std::string value;
    _items->getItem(id, key, value);
    return value;
}

std::string BridgeFixture::text(int id)
{
    std::string value;
    int length = 0;
    _items->getText(id, value, length);
    return value;
}

bool BridgeFixture::timerArmed(int timerId)
{
    for (const auto& timer : bus().listTimers())
        if (std::get<0>(timer) == 10 && std::get<1>(timer) == timerId)
            return true;
    return false;
}

bool BridgeFixture::journalHas(const std::string& entry)
{
    auto journal = bus().journal();
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

bool BridgeFixture::waitJournal(const std::string& entry, int count)
{
    return bus().waitForJournal(
        entry, count, static_cast<int>(std::chrono::milliseconds(waitLimit()).count()));
}

bool BridgeFixture::waitRequests(const std::string& path, size_t count)
{
    return waitUntil([&] { return service().records(path).size() >= count; }, waitLimit());
}

std::string BridgeFixture::log() const
{
    return _daemon ? _daemon->errors() : "";
}
