/*
 * Calls the counter 200000 times in a tight loop and adds up the counts it reports. No drop may be
 * lost or counted twice, however the reports fall.
 */
#include "transport/daemon/DropCounter.h"

#include "support/WaitUntil.h"

#include <chrono>
#include <gtest/gtest.h>

TEST(DropCounterTest, ReportsTheFirstDropAtOnceThenAtMostOnceASecondWithTheCount)
{
    DropCounter counter;
    EXPECT_EQ(0u, counter.due());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1u, counter.drop());
    size_t reports = 1;
    size_t reported = 1;
    const size_t total = 200000;
    for (size_t i = 1; i < total; ++i) {
        const size_t now = counter.drop();
        if (now > 0) {
            ++reports;
            reported += now;
        }
    }
    const auto seconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    // Whole seconds are rounded down: a loop of 0.4 s allows one report, one of 1.2 s allows two.
    EXPECT_LE(reports, static_cast<size_t>(seconds) + 1);
    // What is left is due a second after the last report, and only once.
    size_t rest = 0;
    ASSERT_TRUE(waitUntil([&] { return (rest = counter.due()) > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(total, reported + rest);
    EXPECT_EQ(0u, counter.due());
}
