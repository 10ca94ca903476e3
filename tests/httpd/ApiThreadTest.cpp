#include "httpd/ApiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// Requests from many server workers run on the one API thread, one at a
// time, and each caller gets back only after its own job has run.
TEST(ApiThread, JobsOfManyCallersRunOneAtATimeOnOneThread)
{
    std::atomic<int> running { 0 };
    std::atomic<int> overlaps { 0 };
    std::mutex idsMutex;
    std::set<std::thread::id> ids;
    std::set<std::thread::id> callers;
    {
        ApiThread apiThread;
        std::vector<std::thread> workers;
        for (int w = 0; w < 8; ++w)
            workers.emplace_back([&] {
                {
                    std::lock_guard<std::mutex> lock(idsMutex);
                    callers.insert(std::this_thread::get_id());
                }
                for (int i = 0; i < 50; ++i) {
                    bool ran = false;
                    apiThread.run([&] {
                        if (running.fetch_add(1) != 0)
                            ++overlaps;
                        std::this_thread::yield();
                        {
                            std::lock_guard<std::mutex> lock(idsMutex);
                            ids.insert(std::this_thread::get_id());
                        }
                        running.fetch_sub(1);
                        ran = true;
                    });
                    if (!ran)
                        ++overlaps;
                }
            });
        for (auto& worker : workers)
            worker.join();
    }
    EXPECT_EQ(overlaps, 0);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(callers.count(*ids.begin()), 0u);
}

// The thread ends at once when it is destroyed, even after idling.
TEST(ApiThread, DestructionEndsAnIdleThread)
{
    auto apiThread = std::make_unique<ApiThread>();
    int value = 0;
    apiThread->run([&] { value = 1; });
    EXPECT_EQ(value, 1);
    auto ended = std::async(std::launch::async, [&] { apiThread.reset(); });
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}
