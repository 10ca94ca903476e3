/*
 * Drives the DbusGMainLoop singleton through its life: created, started once, observed running a
 * GLib idle source on a thread of its own, stopped, joined and destroyed. A second test counts the
 * threads of the process to show that destroying a started loop is enough to end its thread. Both
 * tests share one process-wide instance, so each destroys whatever exists before it begins.
 */
#include "central/DbusGMainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <thread>

namespace {

TEST(DbusGMainLoopTest, RunsTheDefaultContextUntilStopped)
{
    DbusGMainLoop::destroyInstance();
    DbusGMainLoop* loop = DbusGMainLoop::getInstance();
    EXPECT_EQ(loop, DbusGMainLoop::getInstance());
    EXPECT_EQ(loop->state(), DbusGMainLoop::Created);
    loop->stop(); // not running: nothing happens
    EXPECT_EQ(loop->state(), DbusGMainLoop::Created);

    ASSERT_EQ(loop->start(), 1);
    EXPECT_EQ(loop->start(), 0); // a second start is ignored

    // A source of the default context runs on the loop's thread.
    std::atomic<bool> ran { false };
    std::thread::id where;
    // g_idle_add passes a single pointer, and a lambda used as a C callback cannot capture, so
    // both addresses travel in one struct.
    struct Probe {
        std::atomic<bool>* ran;
        std::thread::id* where;
    } probe { &ran, &where };
    g_idle_add(
        [](gpointer data) -> gboolean {
            // The id is written before the atomic flag. Once the test sees ran as true, it can
            // read where without a data race.
            auto* p = static_cast<Probe*>(data);
            *p->where = std::this_thread::get_id();
            *p->ran = true;
            return G_SOURCE_REMOVE;
        },
        &probe);
    // Gives the idle source about one second (500 × 2 ms) to run.
    for (int i = 0; i < 500 && !ran; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(ran);
    EXPECT_NE(where, std::this_thread::get_id());
    EXPECT_TRUE(loop->isRunning());

    loop->stop();
    EXPECT_EQ(loop->state(), DbusGMainLoop::Stopped);
    EXPECT_FALSE(loop->isRunning());
    EXPECT_EQ(loop->join(), 0); // the thread has left the loop
    DbusGMainLoop::destroyInstance();
    EXPECT_EQ(DbusGMainLoop::instance, nullptr);
}

// /proc/self/task holds one numeric entry per thread; the leading-dot check drops "." and "..".
// The result is 0 if the directory cannot be opened.
size_t threadCount()
{
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

TEST(DbusGMainLoopTest, DestroyingAStartedLoopEndsItsThread)
{
    // Destroyed at once (run() may not have begun) or once the loop runs.
    for (bool awaitRunning : { false, true }) {
        SCOPED_TRACE(awaitRunning ? "running" : "just started");
        DbusGMainLoop::destroyInstance();
        const size_t before = threadCount();
        ASSERT_EQ(DbusGMainLoop::getInstance()->start(), 1);
        EXPECT_EQ(threadCount(), before + 1);
        for (int i = 0; awaitRunning && i < 2500 && !DbusGMainLoop::getInstance()->isRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        DbusGMainLoop::destroyInstance(); // must not hang
        // The thread's entry may outlast the destroy call briefly, so the count is polled for
        // about five seconds.
        for (int i = 0; i < 2500 && threadCount() != before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(threadCount(), before) << "the loop's thread is gone";
    }
}

} // namespace
