/*
 * Exercises the request dispatcher, its route table, the token cookie and the login lockout in
 * process, with a fake manager client in place of a running server. The fixture's request() builds
 * a new dispatcher for each call, so what carries over between two requests of a test is the
 * client's items and signals and the TokenDB singleton. The client records signals without being
 * reset, so the dispatcher tests compare counts taken before and after a request. The tests
 * without the fixture call the table, the parser or the lockout directly.
 */
#include "httpd/ApiRoutes.h"
#include "httpd/HttpHanlder.h"
#include "httpd/InterfaceHttp.h"
#include "httpd/LoginLockout.h"
#include "httpd/TokenDB.h"
#include "support/FakeManagerClient.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <thread>

namespace {

const int kSignalUserIsLoggedIn = 4;

class DispatcherTest : public ::testing::Test {
protected:
    // Every fixture test starts with the login page off; a test about tokens has to put "true"
    // over it before its first request.
    void SetUp() override { client.putItem(103, "LoginPageEnabled", "false"); }
    // The token store is a singleton, so without this the tokens of one test would still be there
    // in the next.
    void TearDown() override { TokenDB::destroyInstance(); }

    int request(const std::string& path, const std::string& method, const std::string& authorization = "",
        const std::string& body = "")
    {
        // Cleared first, so that an empty reply seen after a call cannot hide text left by the
        // call before.
        reply.clear();
        HttpHanlder dispatcher(&client);
        return dispatcher.processRequest(path, method, authorization, body, reply);
    }
    int signalCount() const
    {
        // A running total over the life of the client; callers subtract an earlier count to get
        // what one request raised.
        return static_cast<int>(
            std::count(client.signals.begin(), client.signals.end(), kSignalUserIsLoggedIn));
    }

    // Declared before the client, so it is constructed first and destroyed last.
    TestRoot root;
    FakeManagerClient client { 6 };
    std::string reply;
};

} // namespace

TEST(ReturnCodeReply, NameComesFirstInJsonCLayout)
{
    EXPECT_EQ(makeReturnCodeResponse(1, "Ok"), R"({ "returnCodeName": "Ok", "returnCode": 1 })");
    EXPECT_EQ(makeReturnCodeResponse(255, "json format"),
        R"({ "returnCodeName": "json format", "returnCode": 255 })");
    // The raw string holds a backslash and a slash: json-c writes a slash as two characters, and
    // clients comparing text would notice a change.
    EXPECT_EQ(makeReturnCodeResponse(2, "a/b"), R"({ "returnCodeName": "a\/b", "returnCode": 2 })");
}

TEST(ApiRoutesTable, HoldsTheFortySevenPathsEightWithoutToken)
{
    std::vector<std::string> open;
    int count = 0;
    for (const ApiRoute* route = ApiRoutes::begin(); route != ApiRoutes::end(); ++route) {
        ++count;
        if (!route->tokenRequired)
            open.push_back(route->path);
        // Comparing pointers also rules out duplicates: of two entries with the same path, find
        // could return just one, and the other would fail here.
        EXPECT_EQ(ApiRoutes::find(route->path), route);
    }
    EXPECT_EQ(count, 47);
    // The vectors are compared in order, so moving an open route within the table fails this test
    // even when the set stays the same.
    EXPECT_EQ(open,
        (std::vector<std::string> { "/api/v1/info/user/login", "/api/v1/info/language",
            "/api/v1/info/listTextIds", "/api/v1/info/wifi", "/api/v1/info/ssid", "/api/v1/info/register",
            "/api/v1/info/featureSupport", "/api/v1/m2m/sensor" }));
    EXPECT_NE(ApiRoutes::find("/api/v1/network/hasAddSssid"), nullptr);
    // The lookup is exact: a trailing slash, other letter case, a shorter or longer name and a
    // query string all miss, so a query has to be cut off before find is called.
    for (const char* path : { "/api/v1/info/user/", "/api/v1/INFO/user", "/api/v1/info/use",
             "/api/v1/info/userx", "/api/v1/info/user?x=1", "/api/v1", "" })
        EXPECT_EQ(ApiRoutes::find(path), nullptr) << path;
}

TEST_F(DispatcherTest, LoginPageOffServesEveryPathAndSignalsTokenPaths)
{
    int tokenPaths = 0;
    for (const ApiRoute* route = ApiRoutes::begin(); route != ApiRoutes::end(); ++route) {
        if (route->path == std::string("/api/v1/info/user/login"))
            continue; // a GET there counts as a failed login
        int before = signalCount();
        EXPECT_EQ(request(route->path, "GET"), 200) << route->path;
        EXPECT_EQ(signalCount() - before, route->tokenRequired ? 1 : 0) << route->path;
        tokenPaths += route->tokenRequired;
    }
    // 47 routes less the 8 open ones. The login path skipped above is one of the open ones, so
    // leaving it out does not lower the sum.
    EXPECT_EQ(tokenPaths, 39);
    // Unknown paths: 404 without a signal; any method on a known path is
    // dispatched (the server answers what it cannot do).
    int before = signalCount();
    EXPECT_EQ(request("/api/v1/info/user/", "GET"), 404);
    EXPECT_EQ(request("/api/v1x", "GET"), 404);
    EXPECT_EQ(signalCount(), before);
    EXPECT_EQ(request("/api/v1/info/user", "PUT"), 200);
    EXPECT_EQ(signalCount(), before + 1);
    EXPECT_EQ(reply, "");
}

TEST_F(DispatcherTest, LoginPageOnAsksForAValidTokenCookie)
{
    client.putItem(103, "LoginPageEnabled", "true");
    std::string token;
    ASSERT_EQ(TokenDB::getInstance()->login("admin", TokenDB::defaultPassword(), token), 0);
    // A login in the same second would get the same token again.
    std::string loggedOut;
    ASSERT_TRUE(waitUntil(
        [&] {
            return TokenDB::getInstance()->login("admin", TokenDB::defaultPassword(), loggedOut) == 0
                && loggedOut != token;
        },
        std::chrono::seconds(60)));
    // The wait above made sure the two tokens differ; were they equal, this logout would end the
    // very session that the cases expecting 200 depend on.
    ASSERT_EQ(TokenDB::getInstance()->logout(loggedOut), 0);

    struct Case {
        std::string authorization;
        int status;
    };
    const Case cases[] = {
        { "", 401 },
        { "access-token=", 401 },
        { "Bearer " + token, 401 },
        { "access-token=" + loggedOut, 401 },
        { "access-token=" + token + "x", 401 },
        { "access-token= " + token, 401 }, // values keep their blanks
        { "access-token=" + token, 200 },
        { "theme=dark; access-token=" + token, 200 },
        { "access-token=" + loggedOut + "; access-token=" + token, 200 }, // the last one counts
        { "access-token=" + token + "; access-token=" + loggedOut, 401 },
    };
    for (const Case& c : cases) {
        int before = signalCount();
        EXPECT_EQ(request("/api/v1/device/buttons", "GET", c.authorization), c.status) << c.authorization;
        // A refused request must not report an active user, so the signal has to come after the
        // token check, not before it.
        EXPECT_EQ(signalCount() - before, c.status == 200 ? 1 : 0) << c.authorization;
    }
    // Without a token, an unknown path is refused before the table is asked.
    EXPECT_EQ(request("/api/v1/nothing", "GET"), 401);
    EXPECT_EQ(request("/api/v1/nothing", "GET", "access-token=" + token), 404);
    // The open paths need none.
    EXPECT_EQ(request("/api/v1/info/wifi", "GET"), 200);
}

TEST(CookieParsing, FindsNameValuePairs)
{
    struct Case {
        std::string text;
        int result;
        std::map<std::string, std::string> pairs;
    };
    // -1 stands for empty text and -2 for text without any pair. A name may contain a hyphen but
    // not a blank or a dot, so "a b=1" yields just b. A value runs to the next semicolon and keeps
    // equals signs, blanks and zero bytes. The last row passes its length, 7, because a string
    // built from the bare literal would end at the zero byte.
    const std::vector<Case> cases = {
        { "", -1, {} },
        { "Bearer abc", -2, {} },
        { "=abc", -2, {} },
        { "a=1", 0, { { "a", "1" } } },
        { "a=", 0, { { "a", "" } } },
        { "theme=dark; access-token=x y ", 0, { { "theme", "dark" }, { "access-token", "x y " } } },
        { "a=1;a=2", 0, { { "a", "2" } } },
        { "a b=1", 0, { { "b", "1" } } },
        { "a.b=1", 0, { { "b", "1" } } },
        { "x=a=b;y=2", 0, { { "x", "a=b" }, { "y", "2" } } },
        { std::string("a=1\0b=2", 7), 0, { { "a", std::string("1\0b=2", 5) } } },
    };
    for (const Case& c : cases) {
        // The stale entry shows that the map is emptied on each outcome, including -1 and -2,
        // where nothing is put in its place.
        std::map<std::string, std::string> pairs { { "stale", "1" } };
        EXPECT_EQ(HttpHanlder::parseCookies(c.text, pairs), c.result) << c.text;
        EXPECT_EQ(pairs, c.pairs) << c.text;
    }
}

TEST(LoginLockoutRule, ThirdFailureLocksAndTheCountOutlivesTheLock)
{
    LoginLockout lockout(std::chrono::milliseconds(200));
    lockout.recordFailure();
    lockout.recordFailure();
    EXPECT_FALSE(lockout.isLocked());
    // The success sets the count back to zero. Without that, the next failure would be the third
    // in a row and would lock.
    lockout.recordSuccess();
    lockout.recordFailure();
    lockout.recordFailure();
    EXPECT_FALSE(lockout.isLocked());
    lockout.recordFailure();
    EXPECT_TRUE(lockout.isLocked());
    while (lockout.isLocked())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Still armed: one more failure locks again at once.
    lockout.recordFailure();
    EXPECT_TRUE(lockout.isLocked());
    while (lockout.isLocked())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // After the lock has run out a success still clears the count, so the single failure that
    // follows does not lock, unlike the one after the first wait.
    lockout.recordSuccess();
    lockout.recordFailure();
    EXPECT_FALSE(lockout.isLocked());
}
