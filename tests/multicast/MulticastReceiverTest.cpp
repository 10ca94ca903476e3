#include "LanFixture.h"

#include "multicast/MulticastReceiver.h"
#include "support/ProcessMemory.h"
#include "support/WaitUntil.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::mutex gMutex;
std::vector<std::pair<int, bool>> gSeen; // length, zero byte behind the payload
std::atomic<int> gCalls { 0 };

int recordDatagram(MulticastDatagram* datagram)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gSeen.emplace_back(datagram->length, datagram->payload[static_cast<size_t>(datagram->length)] == 0);
    return 0;
}

int slowDatagram(MulticastDatagram*)
{
    // At 1 ms per datagram the workers can fall behind the sender, which lets the queue fill.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++gCalls;
    return 0;
}

bool waitSeen(size_t count)
{
    return waitUntil([count] {
        std::lock_guard<std::mutex> lock(gMutex);
        return gSeen.size() >= count;
    });
}

using MulticastReceiverTest = LanFixture;

} // namespace

TEST_F(MulticastReceiverTest, DeliversTheLargestDatagramAndDropsEmptyOnes)
{
    MulticastReceiver* receiver = MulticastReceiver::open(nullptr, "226.1.1.1", 5550, recordDatagram);
    ASSERT_NE(receiver, nullptr);
    sendAnnouncement(kHostB, "");
    sendAnnouncement(kHostB, std::string(MulticastReceiver::kMaxPayload, 'x'));
    sendAnnouncement(kHostB, "end");
    // Three datagrams are sent but two awaited, since the empty one must not arrive.
    ASSERT_TRUE(waitSeen(2));
    MulticastReceiver::close(receiver);

    std::lock_guard<std::mutex> lock(gMutex);
    ASSERT_EQ(gSeen.size(), 2u);
    // Several workers deliver, so arrival order is not fixed; sorting puts length 3 before
    // kMaxPayload.
    std::sort(gSeen.begin(), gSeen.end());
    EXPECT_EQ(gSeen[0], std::make_pair(3, true));
    EXPECT_EQ(gSeen[1], std::make_pair(MulticastReceiver::kMaxPayload, true));
}

TEST_F(MulticastReceiverTest, AFloodCostsNeitherThreadsNorMemory)
{
    long threadsBefore = statusValue(getpid(), "Threads:");
    MulticastReceiver* receiver = MulticastReceiver::open(nullptr, "226.1.1.1", 5550, slowDatagram);
    ASSERT_NE(receiver, nullptr);
    long rssBefore = statusValue(getpid(), "VmRSS:");

    long mostThreads = 0, mostRss = 0;
    std::string big(60000, 'y');
    for (int i = 0; i < 10000; ++i) {
        sendAnnouncement(kHostB, i % 2 ? big : "not json " + std::to_string(i));
        // Samples during the flood, 20 times in all, because a peak could be gone by its end.
        if (i % 500 == 0) {
            mostThreads = std::max(mostThreads, statusValue(getpid(), "Threads:"));
            mostRss = std::max(mostRss, statusValue(getpid(), "VmRSS:"));
        }
    }
    // The receiver thread and its workers, nothing per datagram.
    EXPECT_LE(mostThreads, threadsBefore + 1 + MulticastReceiver::kWorkers);
    // The queue holds at most kQueueLimit payloads of 64 KiB.
    EXPECT_LT(mostRss - rssBefore, allowedGrowthKb(16 * 1024)) << "kB";
    EXPECT_GT(gCalls.load(), 0);

    // Still listening after the flood.
    gCalls = 0;
    // Repeats for up to about five seconds, since a single datagram may be lost.
    for (int i = 0; i < 50 && gCalls == 0; ++i) {
        sendAnnouncement(kHostB, "after");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GT(gCalls.load(), 0);
    MulticastReceiver::close(receiver);
}
