/*
 * Runs a thread and a gate through their states and reads each result from return codes and atomic
 * flags. FlagThread loops until a test sets its stop flag, so stop has to come before a join, and
 * a detached thread must report done before its object leaves scope. The gate tests show which
 * releases count: one on a closed gate opens it, one on an open gate leaves nothing for a later
 * close.
 */
#include "common/Thread.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

class FlagThread : public Thread {
public:
    int run() override
    {
        running = true;
        while (!stop)
            std::this_thread::sleep_for(1ms);
        done = true; // the object is not touched after this
        return 7;
    }
    std::atomic<bool> running { false };
    std::atomic<bool> done { false };
    std::atomic<bool> stop { false };
};

} // namespace

TEST(Thread, JoinAndDetachNeedAStartedThread)
{
    FlagThread thread;
    EXPECT_EQ(thread.join(), -1);
    EXPECT_EQ(thread.detach(), -1);

    ASSERT_EQ(thread.start(), 1);
    EXPECT_TRUE(waitUntil([&] { return thread.running.load(); }));
    thread.stop = true;
    // The 0 is join's own success code; the 7 that run() returns does not show up here.
    EXPECT_EQ(thread.join(), 0);
    EXPECT_EQ(thread.join(), -1); // the handle is gone after a join

    FlagThread detached;
    ASSERT_EQ(detached.start(), 1);
    EXPECT_EQ(detached.detach(), 0);
    EXPECT_EQ(detached.detach(), -1);
    EXPECT_EQ(detached.join(), -1);
    detached.stop = true;
    // The detached thread must be out of run() before the object goes.
    EXPECT_TRUE(waitUntil([&] { return detached.done.load(); }));
}

// Threads run side by side: there is no process-wide run lock.
TEST(Thread, TwoThreadsRunAtTheSameTime)
{
    FlagThread first;
    FlagThread second;
    ASSERT_EQ(first.start(), 1);
    ASSERT_EQ(second.start(), 1);
    // Both flags must be up before either stop is set: under a common run lock, first would keep
    // looping and second would never get to run.
    EXPECT_TRUE(waitUntil([&] { return first.running && second.running; }));
    first.stop = second.stop = true;
    EXPECT_EQ(first.join(), 0);
    EXPECT_EQ(second.join(), 0);
}

TEST(ThreadGate, WaitOnAnOpenGateReturnsAtOnce)
{
    ThreadGate gate;
    EXPECT_EQ(gate.isOpen(), 1);
    gate.wait();
    gate.destroy();
}

TEST(ThreadGate, ReleaseBeforeWaitIsRemembered)
{
    ThreadGate gate;
    gate.close();
    EXPECT_EQ(gate.isOpen(), 0);
    gate.release();
    gate.wait();
    EXPECT_EQ(gate.isOpen(), 1);
    gate.destroy();
}

TEST(ThreadGate, ReleaseOnAnOpenGateIsLost)
{
    ThreadGate gate;
    gate.release();
    gate.close();
    std::atomic<bool> woke { false };
    std::thread parked([&] {
        gate.wait();
        woke = true;
    });
    // Had the early release been kept, the parked thread would pass the gate within these 50 ms
    // and set woke.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(woke);
    gate.release();
    parked.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(gate.isOpen(), 1);
    gate.destroy();
}
