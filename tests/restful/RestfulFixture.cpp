#include "RestfulFixture.h"

#include "central/DbusGMainLoop.h"
#include "central/SystemInfoStore.h"
#include "central/UserInfoStore.h"
#include "restful/Configuration.h"
#include "restful/EmailHandler.h"
#include "restful/LoginHandler.h"
#include "restful/SMSHandler.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

// The client's own sleeps and waits run twenty times faster in the tests.
const char* const kTimeScale = "0.05";

} // namespace

void RestfulFixture::SetUpTestSuite()
{
    // The client reads its environment on every use: it is set once, before
    // the bus connections and the GLib loop start threads, and never again.
    static const bool environmentSet = [] {
        setenv("SSL_CERT_FILE", CloudPair::shared().caPath.c_str(), 1);
        setenv("VESK_TIME_SCALE", kTimeScale, 1);
        return true;
    }();
    (void)environmentSet;
    PrivateBus::shared();
    DbusGMainLoop::getInstance()->start();
}

void RestfulFixture::SetUp()
{
    _root = std::make_unique<TestRoot>();
    bus().reset();
    // The client's timers (its poll among them) never fire by themselves:
    // the tests fire them.
    bus().setTimeScale(1000);
    cloud().reset();

    // The session state lives for the process: start each test afresh.
    Configuration* session = Configuration::getInstance();
    session->_isUnauthorized = false;
    session->_isUserLoggedIn = false;
    session->_isRegistered = false;
    session->_refreshFailures = 0;
    session->_retryConnection = 0;
    session->_stateUrl = 1;
    session->setConfigId("");
    LoginHandler::_retryConnection = 0;
    LoginHandler::_stateUrl = 1;
    LoginHandler::_lastNotifyMessage.clear();
    gEmailFailed = false;
    gSmsFailed = false;

    _items = std::make_unique<BusClient>(0);
    ASSERT_EQ(_items->connect(), 1);
    _items->setItem(207, "QuorDefaultURL", cloud().primary->url());
    _items->setItem(1, kManufacturerId, kFactoryId);
    _items->setItem(8, "SerialId", kSerial);
    _items->setItem(4, "deviceName", "Kitchen Hub");
    _items->getUserInfoStore()->setUser(kAccountEmail, kAccountPassword);
    _root->writeFile("/opt/vesk/config/deviceCapabilities", kCapabilities);
}

void RestfulFixture::TearDown()
{
    if (_items) {
        EXPECT_EQ(_items->errors, 0);
    }
    _client.reset();
    _items.reset();
    _root.reset();
}

VeskHttpClient& RestfulFixture::startClient()
{
    _client = std::make_unique<VeskHttpClient>();
    return *_client;
}

void RestfulFixture::registerHub()
{
    if (!_client)
        startClient();
    // A mock starved on a busy machine can miss the client's scaled time-out
    // of a few seconds: the hub then stays unregistered, and the internet
    // coming up is signalled again. The mock keeps the requests of the
    // attempts that failed, some of them recorded only after the next
    // attempt began.
    const auto deadline = std::chrono::steady_clock::now() + waitLimit();
    int attempts = 0;
    do {
        ++attempts;
        _client->onPropertyUpdateRESTfulProcessStarted(205);
    } while (item(211) != "true" && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(item(211), "true") << "the hub did not register in " << attempts << " attempts within "
                                 << waitLimit().count() << " s";
    ASSERT_TRUE(Configuration::getInstance()->_isRegistered);
}

std::string RestfulFixture::item(int id)
{
    std::string key;
    std::string value;
    _items->getItem(id, key, value);
    return value;
}

std::string RestfulFixture::itemKey(int id)
{
    std::string key;
    std::string value;
    _items->getItem(id, key, value);
    return key;
}

std::string RestfulFixture::text(int id)
{
    std::string value;
    int length = 0;
    _items->getText(id, value, length);
    return value;
}

bool RestfulFixture::journalHas(const std::string& entry)
{
    auto journal = bus().journal();
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

bool RestfulFixture::waitJournal(const std::string& entry, int count)
{
    return bus().waitForJournal(
        entry, count, static_cast<int>(std::chrono::milliseconds(waitLimit()).count()));
}

std::string RestfulFixture::startCase(const nlohmann::json& script)
{
    static int cases = 0;
    const std::string tag = "case-" + std::to_string(++cases);
    const std::string url = cloud().primary->url() + "/" + tag;
    _items->setItem(207, "QuorDefaultURL", url);
    _items->setItem(208, "QuorEndpoinUrl01", url);
    _items->setItem(204, "endpoint", url);
    nlohmann::json tagged = nlohmann::json::object();
    for (const auto& entry : script.items()) {
        if (entry.key().rfind('/', 0) != 0) {
            tagged[entry.key()] = entry.value();
            continue;
        }
        nlohmann::json replies = entry.value();
        if (!replies.empty())
            replies.back()["keep"] = true;
        tagged["/" + tag + entry.key()] = replies;
    }
    cloud().primary->script(tagged);
    return tag;
}

bool RestfulFixture::waitRequests(CloudMock& mock, const std::string& path, size_t count)
{
    return waitUntil([&] { return mock.records(path).size() >= count; }, waitLimit());
}

bool RestfulFixture::timerArmed(int timerId)
{
    for (const auto& timer : bus().listTimers())
        if (std::get<0>(timer) == VeskHttpClient::kAppId && std::get<1>(timer) == timerId)
            return true;
    return false;
}
