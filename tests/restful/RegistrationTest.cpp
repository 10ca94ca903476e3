/*
 * Checks how the hub registers with the mock cloud: which calls it makes, what it stores from the
 * replies, and which identities and replies lead to no registration. A registration asks for a
 * token, then for the nodes, then registers the device, and each step relies on the one before.
 * Tests of success use registerHub(), which repeats the attempt until it works; tests of failure
 * signal 205 once to a new client and then read the bus items. Those with several cases renew the
 * client and the credentials for each one, because an earlier case may have used them up.
 */
#include "RestfulFixture.h"

#include "central/UserInfoStore.h"
#include "restful/Configuration.h"

using nlohmann::json;

namespace {

class RegistrationTest : public RestfulFixture { };

// The mock lists what it found wrong with a request in its record; the whole record is printed on
// failure to show which request it was.
void expectNoProblems(const std::vector<json>& records)
{
    for (const auto& record : records)
        EXPECT_TRUE(record["problems"].empty()) << record.dump();
}

// The requests of the registration that succeeded, from its token call on:
// a request of an attempt registerHub() gave up on may be recorded late.
std::vector<json> lastRegistration(const CloudMock& mock)
{
    // The last token call starts the result. From token, token, nodes, register it returns the
    // final three. Without a token call, first stays at the end and the result is empty, which the
    // caller's size check reports.
    const auto records = mock.records();
    auto first = records.end();
    for (auto it = records.begin(); it != records.end(); ++it)
        if ((*it)["path"] == kPathToken)
            first = it;
    return std::vector<json>(first, records.end());
}

TEST_F(RegistrationTest, RegistersWithTheThreeCallsAndStoresTheReply)
{
    registerHub();
    CloudMock& mock = *cloud().primary;
    const auto records = lastRegistration(mock);
    // At least three, not exactly three: the running session may already have sent further
    // requests after the registration.
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0]["path"], kPathToken);
    EXPECT_EQ(records[1]["path"], kPathNodes);
    EXPECT_EQ(records[2]["path"], kPathRegister);
    expectNoProblems(records);
    for (const auto& record : records)
        EXPECT_EQ(record["method"], "POST");

    // Headers of the three calls (the mock checks their values).
    EXPECT_EQ(records[0]["headers"]["emailID"], kAccountEmail);
    EXPECT_EQ(records[0]["headers"]["userPassword"], kAccountPassword);
    EXPECT_EQ(records[1]["headers"]["userPassword"], kAccountPassword);
    const json state = cloud().state();
    // The access token handed out by the first call must be the bearer of the third, which ties
    // the calls together.
    EXPECT_EQ(records[2]["headers"]["Authorization"], "Bearer " + state["access"].get<std::string>());

    // The body: every member, in the order written.
    const json body = json::parse(records[2]["body"].get<std::string>());
    EXPECT_EQ(body["emailID"], kAccountEmail);
    EXPECT_EQ(body["nodeID"], "node-7");
    EXPECT_EQ(body["manufacturerID"], kManufacturerId);
    EXPECT_EQ(body["factoryDeviceID"], kFactoryId);
    EXPECT_EQ(body["deviceSerialNumber"], kSerial);
    EXPECT_EQ(body["customDeviceName"], "Kitchen Hub");
    EXPECT_EQ(body["deviceCapabilitiesB64"], kCapabilities);
    EXPECT_EQ(body["deviceMACAddress"], "A1B2C3D4E5F6");
    EXPECT_EQ(body["deviceModel"], "Mirad-Socket");
    EXPECT_EQ(body["deviceIMEINumber"], "");

    // What was stored.
    EXPECT_EQ(itemKey(200), "node-7");
    EXPECT_EQ(item(200), "Node Seven");
    EXPECT_EQ(item(201), state["deviceId"]);
    EXPECT_EQ(item(203), state["nodeAccessToken"]);
    EXPECT_EQ(item(205), cloud().alternate->url());
    EXPECT_EQ(item(206), mock.url());
    EXPECT_EQ(item(209), cloud().alternate->url());
    EXPECT_EQ(item(210), mock.url());
    EXPECT_EQ(item(301), "wss://127.0.0.1:1/ws1");
    EXPECT_EQ(item(302), "wss://127.0.0.1:1/ws2");
    EXPECT_EQ(item(509), mock.url() + "/tg1");
    EXPECT_EQ(item(303), "2");
    EXPECT_EQ(item(711), "2026-01-01");
    EXPECT_EQ(privateItem(1), state["access"]);
    EXPECT_EQ(privateItem(2), state["refresh"]);
    EXPECT_EQ(privateItem(3), "3600000");
    EXPECT_EQ(item(100), kAccountEmail);
    // The password is erased once the registration has succeeded, while the e-mail address in item
    // 100 stays.
    EXPECT_EQ(text(2), "");
    EXPECT_TRUE(journalHas("signal 206"));
    EXPECT_TRUE(journalHas("priority 2 2 TextId_Rest_0017"));

    // The session runs: status polling, status monitor, primary endpoints
    // and the token refresh.
    for (int timer : { 1, 2, 3, 4 })
        EXPECT_TRUE(timerArmed(timer)) << "timer " << timer;
    // A second registration does nothing.
    const size_t registers = mock.records(kPathRegister).size();
    EXPECT_EQ(_client->registerDeviceToZPC(), -1);
    EXPECT_EQ(mock.records(kPathRegister).size(), registers);
}

// Each case spoils one part of the identity and leaves the rest valid, so a refusal can only come
// from that part. The ids must have exactly 32 characters and the serial exactly 10, hence a case
// on either side; the factory id is tried only one short.
TEST_F(RegistrationTest, IncompleteIdentityIsNotSent)
{
    struct Case {
        const char* what;
        std::string manufacturer;
        std::string factory;
        std::string serial;
        std::string deviceType;
    };
    const std::string id32 = kManufacturerId;
    const Case cases[] = {
        { "manufacturer id of 31", id32.substr(1), id32, kSerial, "Mirad-Socket" },
        { "manufacturer id of 33", id32 + "x", id32, kSerial, "Mirad-Socket" },
        { "factory id of 31", id32, id32.substr(1), kSerial, "Mirad-Socket" },
        { "serial of 9", id32, id32, "SN0000123", "Mirad-Socket" },
        { "serial of 11", id32, id32, "SN000012345", "Mirad-Socket" },
        { "sensor device", id32, id32, kSerial, "Mirad-Sensor" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cloud().reset();
        // Every identity item is written in each round, otherwise the bad value of the round
        // before would remain and hide what this case tests.
        _items->setItem(1, c.manufacturer, c.factory);
        _items->setItem(8, "SerialId", c.serial);
        _items->setItem(5, "DeviceType", c.deviceType);
        _items->getUserInfoStore()->setUser(kAccountEmail, kAccountPassword);
        _client.reset();
        startClient();
        // Signalled once only: registerHub() would repeat the attempt until its deadline and then
        // fail the test.
        _client->onPropertyUpdateRESTfulProcessStarted(205);
        EXPECT_TRUE(cloud().primary->records(kPathRegister).empty());
        EXPECT_EQ(item(211), "false");
    }
}

// Builds a register reply from rows of name, value, type and desc. A shorter row leaves out the
// members at its end: { "deviceID", "d1", "string" } becomes an entry without desc, which is how a
// case produces an incomplete reply.
json configsReply(const std::vector<std::vector<std::string>>& entries)
{
    json list = json::array();
    for (const auto& entry : entries) {
        json object;
        if (entry.size() > 0)
            object["name"] = entry[0];
        if (entry.size() > 1)
            object["value"] = entry[1];
        if (entry.size() > 2)
            object["type"] = entry[2];
        if (entry.size() > 3)
            object["desc"] = entry[3];
        list.push_back(object);
    }
    return { { "body", { { "configs", list } } } };
}

TEST_F(RegistrationTest, RegistrationRepliesThatStoreNothing)
{
    struct Case {
        const char* what;
        json reply;
        bool credentialsKept;
    };
    // The cases fall into two groups. A reply that cannot be used, because it is malformed,
    // incomplete or too large (3 << 20 is 3145728), keeps the credentials. The clear refusals 24
    // and 25 forget them.
    const Case cases[] = {
        { "no return code",
            configsReply({ { "deviceID", "d1", "string", "" }, { "nodeAccessToken", "n1", "string", "" } }),
            true },
        { "an entry without desc",
            configsReply({ { "returnCode", "1", "int", "" }, { "deviceID", "d1", "string" },
                { "nodeAccessToken", "n1", "string", "" } }),
            true },
        { "no device id",
            configsReply({ { "returnCode", "1", "int", "" }, { "nodeAccessToken", "n1", "string", "" } }),
            true },
        { "not JSON", { { "body", "<html>" } }, true },
        { "configs not an array", { { "body", { { "configs", { { "returnCode", "1" } } } } } }, true },
        { "already registered (24)", configsReply({ { "returnCode", "24", "int", "" } }), false },
        { "too many devices (25)", configsReply({ { "returnCode", "25", "int", "" } }), false },
        { "huge reply", { { "size", 3 << 20 } }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old client goes before the credentials are written again, so only the new one can
        // act on them.
        _client.reset();
        _items->getUserInfoStore()->setUser(kAccountEmail, kAccountPassword);
        // Only the register call is scripted, so the token and node calls succeed and the attempt
        // reaches the reply under test. Each case has its own URL, so a late request of an earlier
        // case cannot take this reply.
        startCase({ { kPathRegister, { c.reply } } });
        startClient();
        _client->onPropertyUpdateRESTfulProcessStarted(205);
        EXPECT_EQ(item(211), "false");
        EXPECT_EQ(item(201), "");
        EXPECT_EQ(item(203), "");
        // The refresh token is stored as soon as the token call succeeds, so it is present
        // although the registration failed.
        EXPECT_EQ(privateItem(2).rfind("ref-", 0), 0u) << "only the token call stored its refresh token";
        EXPECT_EQ(item(100), c.credentialsKept ? kAccountEmail : "");
        EXPECT_EQ(text(2), c.credentialsKept ? kAccountPassword : "");
    }
}

TEST_F(RegistrationTest, ReturnCodeNameInCapitalsCounts)
{
    // Kept: it answers a registration that registerHub() tries again too.
    json reply = configsReply({ { "RETURNCODE", "1", "int", "" }, { "deviceID", "dev-x", "string", "" },
        { "nodeAccessToken", "nat-x", "string", "" } });
    reply["keep"] = true;
    cloud().primary->script({ { kPathRegister, { reply } } });
    registerHub();
    // The scripted id was stored, so the reply was accepted: a return code that went unrecognised
    // would have stored nothing, as in the "no return code" case above.
    EXPECT_EQ(item(201), "dev-x");
}

TEST_F(RegistrationTest, RefusedAccountForgetsTheCredentials)
{
    // Here even an unreadable reply costs the credentials, unlike the register call, where "not
    // JSON" keeps them. Both the e-mail and the password must be gone.
    for (const json& reply :
        { json { { "body", "not json" } }, json { { "body", { { "returnCode", 62 } } } } }) {
        SCOPED_TRACE(reply.dump());
        _client.reset();
        _items->getUserInfoStore()->setUser(kAccountEmail, kAccountPassword);
        startCase({ { kPathToken, { reply } } });
        startClient();
        _client->onPropertyUpdateRESTfulProcessStarted(205);
        EXPECT_EQ(item(100), "");
        EXPECT_EQ(text(2), "");
        EXPECT_TRUE(journalHas("signal 504"));
        EXPECT_TRUE(cloud().primary->records(kPathNodes).empty());
    }
}

} // namespace
