/*
 * Runs each row of the path table as its own test: arrange, start the daemon, send the request,
 * compare status and body, then check what it left behind. A second test holds the rows against
 * the daemon's route list, so a route without both a GET and a POST row fails.
 */
#include "ApiPathTable.h"

#include "httpd/ApiRoutes.h"

#include <set>

// The vector is built on first use, so rows registered by static objects in other files find it
// ready whatever the start-up order.
std::vector<PathCase>& apiPathCases()
{
    static std::vector<PathCase> cases;
    return cases;
}

ApiPathRows::ApiPathRows(std::initializer_list<PathCase> rows)
{
    apiPathCases().insert(apiPathCases().end(), rows.begin(), rows.end());
}

TEST_P(ApiPathTest, RepliesAndLeavesWhatThePathPromises)
{
    const PathCase& c = GetParam();
    if (c.arrange)
        c.arrange(*this);
    startDaemon();
    reply = c.method == "POST" ? post(c.path, c.body) : get(c.path);
    EXPECT_EQ(reply.status, c.status);
    if (c.reply != kReplyInCheck) {
        EXPECT_EQ(reply.body, c.reply);
    }
    if (c.check)
        c.check(*this);
}

TEST(ApiPathTable, DrivesEveryPathOfTheApiWithGetAndPost)
{
    std::set<std::string> driven;
    for (const PathCase& c : apiPathCases())
        driven.insert(c.method + " " + c.path);
    int paths = 0;
    for (const ApiRoute* route = ApiRoutes::begin(); route != ApiRoutes::end(); ++route, ++paths) {
        EXPECT_TRUE(driven.count(std::string("GET ") + route->path)) << route->path;
        EXPECT_TRUE(driven.count(std::string("POST ") + route->path)) << route->path;
    }
    EXPECT_EQ(paths, 47);
}

INSTANTIATE_TEST_SUITE_P(Paths, ApiPathTest, ::testing::ValuesIn(apiPathCases()),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });
