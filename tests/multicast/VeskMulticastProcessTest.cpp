#include "LanFixture.h"

#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/ProcessMemory.h"
#include "support/TestRoot.h"

#include <csignal>
#include <thread>

namespace {

class VeskMulticastProcess : public LanFixture {
protected:
    void SetUp() override
    {
        LanFixture::SetUp();
        if (IsSkipped())
            return;
        bus = &PrivateBus::shared();
        bus->reset();
        setItem(1, "Vesk", "F123");
        setItem(400, "InterfaceName", "d0");
        setItem(825, "MulticastEnabled", "true");
    }

    void setItem(int id, const char* key, const char* value)
    {
        GVariant* reply
            = bus->call("org.vesk.Manager", "SetItem", g_variant_new("(iss)", id, key, value), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    void raise(int signalId)
    {
        GVariant* reply = bus->call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", signalId), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    // Signal 205 finds item 825 true: the master starts and arms timer 1.
    void startDiscovery()
    {
        for (int i = 0; i < 100 && bus->listTimers().empty(); ++i) {
            raise(205);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ChildProcess::Options captured(const std::vector<std::pair<std::string, std::string>>& env)
    {
        ChildProcess::Options options;
        options.env = env;
        options.io = ChildProcess::Io::Capture;
        options.outputDir = root.dir();
        return options;
    }
    std::unique_ptr<ChildProcess> start()
    {
        root.writeFile("/opt/vesk/config/veskMulticast.log.ini",
            "[DEBUG]\nENABLE=1\nTRACE_INFO=1\nTRACE_ERROR=1\nTRACE_WARN=1\n");
        return std::make_unique<ChildProcess>(
            std::vector<std::string> { programPath("multicast/veskMulticast"), "--test" },
            captured({ { "VESK_TIME_SCALE", "0.01" } }));
    }
    // Announces until the peer has count requests: the daemon starts listening
    // within one pass of its loop.
    bool announceUntil(HttpPeer& peer, const std::string& text, size_t count)
    {
        for (int i = 0; i < 100; ++i) {
            sendAnnouncement(kHostA, text);
            if (peer.waitFor(count, 200))
                return true;
        }
        return false;
    }

    TestRoot root;
    PrivateBus* bus = nullptr;
};

} // namespace

TEST_F(VeskMulticastProcess, AnswersAnnouncementsWhileDiscoveryRuns)
{
    HttpPeer peer(kHostA, 8080);
    auto daemon = start();
    ASSERT_TRUE(bus->waitForJournal("signal 205", 0));
    startDiscovery();
    ASSERT_TRUE(announceUntil(peer, announcementText(kHostA, 8080), 1)) << daemon->errors();
    auto timers = bus->listTimers();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(std::get<0>(timers[0]), 7);
    EXPECT_EQ(std::get<1>(timers[0]), 1);

    // A repeat is not answered; signal 1200 answers every peer again, and
    // text 7 goes out once.
    sendAnnouncement(kHostA, announcementText(kHostA, 8080));
    GVariant* reply
        = bus->call("org.vesk.Manager", "SetText", g_variant_new("(isi)", 7, "door open", 9), nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    raise(1200);
    ASSERT_TRUE(peer.waitFor(2));
    EXPECT_NE(peer.requests()[1].body.find("\"notify\":\"door open\""), std::string::npos);
    EXPECT_EQ(peer.requests().size(), 2u);

    // Signal 2 stops the master; while discovery is wanted a new one starts,
    // with an empty table, so the same peer is answered again.
    raise(2);
    EXPECT_TRUE(announceUntil(peer, announcementText(kHostA, 8080), 3));

    // A flood leaves the daemon answering, with its threads and memory bounded.
    long threads = statusValue(daemon->pid(), "Threads:");
    long rss = statusValue(daemon->pid(), "VmRSS:");
    std::string big(60000, '{');
    for (int i = 0; i < 10000; ++i)
        sendAnnouncement(kHostB,
            i % 3 == 0       ? big
                : i % 3 == 1 ? "[1,2"
                             : "{\"IP\":5,\"Port\":\"x\",\"n\":" + std::to_string(i) + "}");
    EXPECT_LE(statusValue(daemon->pid(), "Threads:"), threads + 2);
    EXPECT_LT(statusValue(daemon->pid(), "VmRSS:") - rss, allowedGrowthKb(32 * 1024)) << "kB";
    HttpPeer late(kHostA, 8081);
    EXPECT_TRUE(announceUntil(late, announcementText(kHostA, 8081), 1));

    kill(daemon->pid(), SIGTERM);
    EXPECT_EQ(daemon->wait(std::chrono::seconds(10)), 0);
}

// Every expiry of timer 1 ages the peer table by one tick, also the ones
// that waited while a slow peer held the dispatch thread: a peer that keeps
// announcing is answered again on the 31st tick after its last answer. The
// test is the clock of timer 1.
TEST_F(VeskMulticastProcess, TicksThatWaitedBehindASlowPeerEachAgeThePeers)
{
    bus->setTimeScale(1000);
    HttpPeer peer(kHostA, 8080);
    auto daemon = start();
    ASSERT_TRUE(bus->waitForJournal("signal 205", 0));
    startDiscovery();
    const std::string announcement = announcementText(kHostA, 8080);
    ASSERT_TRUE(announceUntil(peer, announcement, 1)) << daemon->errors();

    // Signal 1200 answers the peer on the dispatch thread, and the peer holds
    // its answer for ten ticks; the peer's count is 30 again after it.
    peer.hold(true);
    raise(1200);
    ASSERT_TRUE(peer.waitFor(2)) << daemon->errors();
    for (int tick = 1; tick <= 10; ++tick)
        ASSERT_TRUE(bus->fireTimer(7, 1));
    peer.hold(false);
    for (int tick = 11; tick <= 30; ++tick)
        ASSERT_TRUE(bus->fireTimer(7, 1));
    for (int i = 0; i < 5; ++i) {
        sendAnnouncement(kHostA, announcement);
        EXPECT_FALSE(peer.waitFor(3, 200)) << "answered before its 31st tick";
    }
    ASSERT_TRUE(bus->fireTimer(7, 1));
    EXPECT_TRUE(announceUntil(peer, announcement, 3)) << daemon->errors();
    EXPECT_EQ(peer.requests().size(), 3u);

    kill(daemon->pid(), SIGTERM);
    EXPECT_EQ(daemon->wait(std::chrono::seconds(10)), 0);
}

TEST_F(VeskMulticastProcess, DiscoveryStaysOffWhileItem825IsFalse)
{
    setItem(825, "MulticastEnabled", "false");
    HttpPeer peer(kHostA, 8080);
    auto daemon = start();
    ASSERT_TRUE(bus->waitForJournal("signal 205", 0));
    for (int i = 0; i < 20; ++i) {
        raise(205);
        sendAnnouncement(kHostA, announcementText(kHostA, 8080));
        EXPECT_FALSE(peer.waitFor(1, 200)) << "answered while discovery is off";
    }
    EXPECT_TRUE(bus->listTimers().empty());

    // Switched on, the next signal 205 starts discovery.
    setItem(825, "MulticastEnabled", "true");
    startDiscovery();
    EXPECT_TRUE(announceUntil(peer, announcementText(kHostA, 8080), 1)) << daemon->errors();
    kill(daemon->pid(), SIGTERM);
    EXPECT_EQ(daemon->wait(std::chrono::seconds(10)), 0);
}

TEST_F(VeskMulticastProcess, HelpPrintsTheUsageLines)
{
    ChildProcess daemon({ programPath("multicast/veskMulticast"), "-h" }, captured({}));
    EXPECT_EQ(daemon.wait(std::chrono::seconds(10)), 0);
    EXPECT_EQ(daemon.output(),
        "veskMulticast.out -h   --help \nveskMulticast.out -v  --version\nveskMulticast.out --logs  --test "
        "\n");
}
