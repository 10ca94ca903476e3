#include "ApiPathTable.h"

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

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ApiPathTest);
INSTANTIATE_TEST_SUITE_P(Paths, ApiPathTest, ::testing::ValuesIn(apiPathCases()),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });
