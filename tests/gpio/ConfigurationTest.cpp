/*
 * Checks that threads racing for the first use of the shared configuration get one instance, and
 * that values set on it are kept.
 */
#include "gpio/Configuration.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>
#include <vector>

namespace {

TEST(ConfigurationTest, ConcurrentFirstUseCreatesOneInstance)
{
    // Construction must fall between two clock readings, which holds only if nothing earlier in
    // this process has created the instance.
    std::time_t before = std::time(nullptr);
    std::vector<Configuration*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own preallocated slot, so no lock is needed; the joins come before
    // the slots are read.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = Configuration::getInstance(); });
    for (std::thread& t : threads)
        t.join();
    for (Configuration* c : seen)
        EXPECT_EQ(seen[0], c);
    // A fresh instance: heartbeat at construction, SHT3x selected for 0x44.
    EXPECT_GE(seen[0]->getTimestamp(), before);
    EXPECT_LE(seen[0]->getTimestamp(), std::time(nullptr));
    EXPECT_FALSE(seen[0]->getShtSelect());
}

TEST(ConfigurationTest, SelectionAndHeartbeatAreStored)
{
    Configuration* c = Configuration::getInstance();
    c->setShtSelect(true);
    EXPECT_TRUE(Configuration::getInstance()->getShtSelect());
    c->setShtSelect(false);
    EXPECT_FALSE(c->getShtSelect());
    c->updateTimestamp();
    // One second of tolerance covers a clock tick between the update and this check.
    EXPECT_NEAR(std::time(nullptr), c->getTimestamp(), 1);
}

} // namespace
