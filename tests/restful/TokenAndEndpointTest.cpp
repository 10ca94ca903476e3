/*
 * Checks how the client keeps its registration alive, when it gives it up and how it moves between
 * endpoints. Work starts through a timer, a signal or a direct call; a direct call can be checked
 * on return, while the others are awaited through the mock's records, the journal or the items.
 * Failure counts and the unauthorized flag live in the shared Configuration object, so table rows
 * reset the ones they depend on.
 */
#include "RestfulFixture.h"

#include "restful/ConfigDeviceHandler.h"
#include "restful/Configuration.h"
#include "support/WaitUntil.h"

using nlohmann::json;

namespace {

class TokenAndEndpointTest : public RestfulFixture {
protected:
    void SetUp() override
    {
        RestfulFixture::SetUp();
        registerHub();
    }

    // The period timer timerId of the client is armed with, or -1.
    int timerPeriod(int timerId)
    {
        // Falling through to -1 keeps an unarmed timer apart from one armed with period 0.
        for (const auto& timer : bus().listTimers())
            if (std::get<0>(timer) == VeskHttpClient::kAppId && std::get<1>(timer) == timerId)
                return std::get<3>(timer);
        return -1;
    }
};

TEST_F(TokenAndEndpointTest, TimerRefreshesTheTokensWithAValidHash)
{
    // The refresh is authorized with the access token it replaces, so the old value is needed for
    // the header check and for the comparison at the end.
    const std::string before = privateItem(1);
    ASSERT_TRUE(bus().fireTimer(VeskHttpClient::kAppId, VeskHttpClient::TimerRefreshToken));
    ASSERT_TRUE(waitRequests(*cloud().primary, kPathRefresh, 1));
    const auto record = cloud().primary->records(kPathRefresh)[0];
    EXPECT_TRUE(record["problems"].empty()) << record.dump();
    EXPECT_EQ(record["headers"]["refreshTokenHashType"], "SHA-256");
    EXPECT_EQ(record["headers"]["Authorization"], "Bearer " + before);
    // The two tokens are stored one after the other.
    ASSERT_TRUE(waitUntil(
        [&] {
            return privateItem(1) == cloud().state()["access"]
                && privateItem(2) == cloud().state()["refresh"];
        },
        waitLimit()));
    EXPECT_NE(privateItem(1), before);
}

TEST_F(TokenAndEndpointTest, RefreshRepliesAndTheirEffects)
{
    struct Case {
        const char* what;
        json reply;
        int result;
        const char* lifetime; // private item 3 afterwards
        int failures;
    };
    // The rows build on one another: the second stores lifetime 60001, and the failing rows after
    // it check that this value stays. A lifetime has to exceed 60000 to be taken. Codes 38 and 0
    // fail the call without counting, unlike 62, a missing code or a body that is not JSON.
    const Case cases[] = {
        { "lifetime 60000 is not taken", { { "returnCode", 1 }, { "webApiTokenExpireInMS", 60000 } }, 0,
            "3600000", 0 },
        { "lifetime 60001 is taken", { { "returnCode", 1 }, { "webApiTokenExpireInMS", 60001 } }, 0, "60001",
            0 },
        { "code 38 is not counted", { { "returnCode", 38 } }, -1, "60001", 0 },
        { "code 0 is not counted", { { "returnCode", 0 } }, -1, "60001", 0 },
        { "code 62 is counted", { { "returnCode", 62 } }, -1, "60001", 1 },
        { "no code is counted", json::object(), -1, "60001", 1 },
        { "not JSON is counted", "<html>", -1, "60001", 1 },
    };
    Configuration* session = Configuration::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so the expected count is that of a single reply and not a running
        // total.
        session->_refreshFailures = 0;
        session->_isUnauthorized = false;
        startCase({ { kPathRefresh, { { { "body", c.reply } } } } });
        EXPECT_EQ(_client->refreshToken(), c.result);
        EXPECT_EQ(privateItem(3), c.lifetime);
        EXPECT_EQ(session->_refreshFailures, c.failures);
        if (c.result != 0) {
            EXPECT_TRUE(journalHas("signal 504"));
        }
    }
}

// The refresh comes 300000 ms before the token expires, but the period does not go below 1600000.
// So 3600000 gives 3300000, 1900001 gives 1600001, and 1800000 would give 1500000 and is raised to
// 1600000. An empty item counts like 3600000, while "soon" ends at the lower limit.
TEST_F(TokenAndEndpointTest, TheTokenLifetimeGivesTheRefreshPeriod)
{
    struct Case {
        const char* lifetime; // private item 3
        int period;
    } const cases[] = {
        { "", 3300000 },
        { "3600000", 3300000 },
        { "1800000", 1600000 },
        { "1900001", 1600001 },
        { "0", 1600000 },
        { "-5", 1600000 },
        { "soon", 1600000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lifetime);
        _items->setItem(1203, *c.lifetime ? "ExpireInMinutesToken" : "", c.lifetime);
        // The old client is destroyed before the new one is built, so the two do not exist side by
        // side and the timers read below are those of the new one.
        _client.reset();
        startClient(); // restores the session and arms the refresh
        EXPECT_EQ(timerPeriod(VeskHttpClient::TimerRefreshToken), c.period);
    }
}

// The login poll takes item 219 as it stands. For the primary endpoint timer a stored "0" gives
// 7200000 ms, and 50000000 is cut to 43200000 (12 hours).
TEST_F(TokenAndEndpointTest, RestoredSessionPollsWithTheStoredPeriods)
{
    struct Case {
        const char* nodePeriod; // item 219
        const char* primaryPeriod; // item 214
        int loginTimer;
        int primaryTimer;
    } const cases[] = {
        { "20000", "9000000", 20000, 9000000 },
        { "6000", "0", 6000, 7200000 },
        { "45000", "50000000", 45000, 43200000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.primaryPeriod);
        _items->setItem(219, "pollingNodePeriod", c.nodePeriod);
        _items->setItem(214, "pollingPrimay", c.primaryPeriod);
        _client.reset();
        startClient();
        EXPECT_EQ(timerPeriod(VeskHttpClient::TimerPollNode), c.loginTimer);
        EXPECT_EQ(timerPeriod(VeskHttpClient::TimerMonitorStatus), 60000);
        EXPECT_EQ(timerPeriod(VeskHttpClient::TimerPrimaryEndpoint), c.primaryTimer);
    }
}

// 404, 500, 502 and 504 are kept as they are, 503 and 599 become 500, and 403 becomes 400 without
// a message.
TEST_F(TokenAndEndpointTest, FailedCallsKeepTheirHttpStatus)
{
    struct Case {
        int status; // the cloud's
        int kept;
        const char* message; // priority message, or none
    } const cases[] = {
        { 403, 400, nullptr },
        { 404, 404, "TextId_http_code_404" },
        { 500, 500, "TextId_http_server_001" },
        { 502, 502, "TextId_http_server_001" },
        { 503, 500, "TextId_http_server_001" },
        { 504, 504, "TextId_http_server_001" },
        { 599, 500, "TextId_http_server_001" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The table has seven failing rows, and the sixth failure in a row would otherwise move
        // the client to another endpoint.
        Configuration::getInstance()->_retryConnection = 0; // stay on this endpoint
        const auto before = bus().journal().size();
        startCase({ { kPathConfigs, { { { "status", c.status } } } } });
        // The handler is run directly because getConfigs returns just the result, not the HTTP
        // status.
        ConfigDeviceHandler handler(_client.get());
        EXPECT_EQ(handler.execute(), -1);
        EXPECT_EQ(handler.getHttpStatus(), c.kept);
        const auto journal = bus().journal();
        for (const char* text : { "TextId_http_code_404", "TextId_http_server_001" }) {
            const bool shown = std::find(journal.begin() + static_cast<long>(before), journal.end(),
                                   std::string("priority 2 1 ") + text)
                != journal.end();
            // The null test comes first: the 403 row has no message, and building a std::string
            // from a null pointer is undefined. Both texts are checked in each row, so showing the
            // wrong one fails too.
            EXPECT_EQ(shown, c.message && text == std::string(c.message)) << text;
        }
    }
}

TEST_F(TokenAndEndpointTest, TwoCountedRefreshFailuresDropTheRegistration)
{
    cloud().primary->script({
        { kPathStatus, { { { "status", 401 } } } },
        { kPathRefresh,
            { { { "body", { { "returnCode", 62 } } } }, { { "body", { { "returnCode", 62 } } } } } },
    });
    // The 401 puts the session into the unauthorized state, from which the monitor timer tries a
    // refresh.
    EXPECT_EQ(_client->isLoginOnZPC(), -1);
    ASSERT_TRUE(Configuration::getInstance()->_isUnauthorized);
    for (int pass = 1; pass <= 2; ++pass) {
        ASSERT_TRUE(bus().fireTimer(VeskHttpClient::kAppId, VeskHttpClient::TimerMonitorStatus));
        // Waiting for the request before firing again keeps the two refreshes apart, one for each
        // pass.
        ASSERT_TRUE(waitRequests(*cloud().primary, kPathRefresh, pass));
    }
    ASSERT_TRUE(waitJournal("signal 207"));
    // The access token is forgotten after the other settings.
    ASSERT_TRUE(waitUntil([&] { return privateItem(1).empty(); }, waitLimit()));
    EXPECT_TRUE(journalHas("signal 400"));
    EXPECT_EQ(item(211), "false");
    EXPECT_EQ(item(217), "");
    EXPECT_EQ(privateItem(1), "");
    EXPECT_FALSE(Configuration::getInstance()->_isRegistered);
}

TEST_F(TokenAndEndpointTest, UnregistersOnRequestAndForgetsTheAccessToken)
{
    _items->setSignal(208);
    ASSERT_TRUE(waitJournal("signal 207"));
    ASSERT_TRUE(waitUntil([&] { return privateItem(1).empty(); }, waitLimit()));
    const auto records = cloud().primary->records(kPathUnregister);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0]["problems"].empty()) << records[0].dump();
    EXPECT_TRUE(journalHas("signal 400"));
    EXPECT_EQ(item(211), "false");
    EXPECT_EQ(item(51), "");
    EXPECT_EQ(privateItem(1), "");
    EXPECT_EQ(itemKey(1201), "");
    // Unregistered: no call needs the session any more.
    EXPECT_EQ(_client->isLoginOnZPC(), -1);
    EXPECT_TRUE(cloud().primary->records(kPathStatus).empty());
}

TEST_F(TokenAndEndpointTest, FailedUnregistrationKeepsTheRegistration)
{
    // A code of 0, a missing code and a body that is no object all leave the device registered;
    // the name "Ok" does not stand in for returnCode.
    for (const json& reply :
        { json { { "returnCode", 0 } }, json { { "returnCodeName", "Ok" } }, json("[]") }) {
        SCOPED_TRACE(reply.dump());
        startCase({ { kPathUnregister, { { { "body", reply } } } } });
        const std::string token = privateItem(1);
        EXPECT_EQ(_client->unregisterDeviceToZPC(), -1);
        EXPECT_EQ(item(211), "true");
        EXPECT_EQ(privateItem(1), token);
        EXPECT_FALSE(journalHas("signal 207"));
    }
}

TEST_F(TokenAndEndpointTest, SixthFailureInARowSwitchesToTheAlternateEndpoint)
{
    CloudMock& primary = *cloud().primary;
    CloudMock& alternate = *cloud().alternate;
    _items->setItem(209, "QuorEndpoinUrl01", alternate.url());
    json failures = json::array();
    for (int i = 0; i < 6; ++i)
        failures.push_back({ { "status", 503 } });
    // One 503 for each of the six calls that are to fail.
    primary.script({ { kPathConfigs, failures } });
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(_client->getConfigs(), -1);
        EXPECT_EQ(item(208), primary.url()) << "after failure " << i;
    }
    EXPECT_TRUE(journalHas("priority 2 1 TextId_http_server_001"));
    // The sixth call still fails: it moves item 208 to the alternate but is not repeated there.
    // The next call is the first to reach the alternate, which is why one record is expected on
    // it.
    EXPECT_EQ(_client->getConfigs(), -1);
    EXPECT_EQ(item(208), alternate.url());
    EXPECT_EQ(_client->getConfigs(), 0);
    ASSERT_EQ(alternate.records(kPathConfigs).size(), 1u);
    EXPECT_TRUE(alternate.records(kPathConfigs)[0]["problems"].empty());

    // Timer 4 returns to the primary endpoints (items 205 and 209).
    _items->setItem(209, "QuorEndpoinUrl01", primary.url());
    ASSERT_TRUE(bus().fireTimer(VeskHttpClient::kAppId, VeskHttpClient::TimerPrimaryEndpoint));
    ASSERT_TRUE(waitUntil([&] { return item(208) == primary.url(); }, waitLimit()));
    EXPECT_EQ(item(204), item(205));
}

TEST_F(TokenAndEndpointTest, StatusCallsRotateTheirOwnEndpointsAfterThreeFailures)
{
    CloudMock& alternate = *cloud().alternate;
    _items->setItem(204, "endpoint", cloud().primary->url());
    // Three different kinds of failure, a server error, a dropped connection and a 404, count
    // towards the same limit.
    cloud().primary->script(
        { { kPathStatus, { { { "status", 500 } }, { { "drop", true } }, { { "status", 404 } } } } });
    for (int i = 0; i < 3; ++i)
        _client->isLoginOnZPC();
    EXPECT_EQ(item(204), alternate.url());
    // Status calls move item 204 alone; the endpoint of the other calls stays on the primary.
    EXPECT_EQ(item(208), cloud().primary->url());
    EXPECT_TRUE(journalHas("signal 700"));
    EXPECT_TRUE(journalHas("priority 2 1 TextId_http_code_404"));
    EXPECT_EQ(_client->isLoginOnZPC(), 0);
    EXPECT_EQ(alternate.records(kPathStatus).size(), 1u);
}

} // namespace
