#include "LanFixture.h"

#include "central/SystemInfoStore.h"
#include "multicast/MulticastMaster.h"
#include "multicast/MulticastReceiver.h"
#include "support/FakeManagerClient.h"
#include "support/TestRoot.h"

#include <nlohmann/json.hpp>

namespace {

class MulticastMasterTest : public LanFixture {
protected:
    void SetUp() override
    {
        LanFixture::SetUp();
        // A skip raised in the base SetUp() ends only that function; without this check the peer
        // would try to listen on an address that may not exist.
        if (IsSkipped())
            return;
        client.putItem(1, "Vesk", "F123");
        client.putItem(4, "DeviceName", "Kitchen");
        client.putItem(400, "InterfaceName", "d0");
        client.texts[6] = "relay1=on";
        peer = std::make_unique<HttpPeer>(kHostA, 8080);
    }

    void announce(const std::string& text, const std::string& from = kHostA)
    {
        MulticastDatagram datagram;
        datagram.payload.assign(text.begin(), text.end());
        // The payload carries one zero byte that length does not count: "abc" gives four bytes and
        // a length of 3.
        datagram.payload.push_back(0);
        datagram.length = static_cast<int>(text.size());
        datagram.sender = from;
        master.onDatagram(datagram);
    }

    TestRoot root;
    FakeManagerClient client { 7 };
    // The master points to the client, so the client must be declared first; on teardown the peer
    // goes first, then the master, then the client.
    MulticastMaster master { &client };
    std::unique_ptr<HttpPeer> peer;
};

} // namespace

TEST_F(MulticastMasterTest, ANewPeerGetsTheDeviceInformationOnce)
{
    announce(announcementText(kHostA, 8080));
    announce(announcementText(kHostA, 8080));
    ASSERT_TRUE(peer->waitFor(1));
    auto requests = peer->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/device");
    EXPECT_EQ(requests[0].contentType, "text/plain; charset=utf-8");
    std::string type;
    client.getSystemInfoStore()->getDeviceTypeName(type);
    // info is text 6, name is the value of item 4, and uid joins the value and key of item 1, F123
    // and Vesk. notify is empty because text 7 was not set.
    EXPECT_EQ(requests[0].body,
        "[{\"info\":\"relay1=on\",\"ip4\":\"10.77.0.1\",\"name\":\"Kitchen\",\"notify\":\"\",\"status\":"
        "\"Online\","
        "\"type\":\""
            + type + "\",\"uid\":\"F123Vesk\"}]");

    // Forgotten on the 31st tick, then answered again.
    for (int tick = 0; tick < 30; ++tick)
        master.agePeers();
    // A repeat must not renew the entry: the single tick that follows still empties the table.
    announce(announcementText(kHostA, 8080));
    EXPECT_EQ(peer->requests().size(), 1u);
    master.agePeers();
    EXPECT_EQ(master.peerCount(), 0u);
    announce(announcementText(kHostA, 8080));
    EXPECT_TRUE(peer->waitFor(2));
}

TEST_F(MulticastMasterTest, AnnouncementsThatAreNotAnsweredStayInTheTable)
{
    // Listens on the second address so that an answer sent to the wrong host would be noticed too.
    HttpPeer other(kHostB, 8080);
    struct {
        std::string text;
        std::string from;
    } cases[] = {
        { "not json", kHostA },
        { "{\"IP\":\"10.77.0.1\",\"Port\":8080,\"Method\":\"POST\",\"Uri\":\"/device\"}", kHostA },
        { "{\"IP\":\"10.77.0.1\",\"Port\":\"8080\",\"Method \":\"POST\",\"Uri\":\"/device\"}", kHostA },
        // Only the announcing host itself is answered, and only on the home network.
        { announcementText(kHostB, 8080), kHostA },
        { announcementText(kHostA, 8080, "POST", "/x"), kHostB },
        { announcementText("127.0.0.1", 8080), "127.0.0.1" },
        { announcementText("8.8.8.8", 8080), "8.8.8.8" },
    };
    for (const auto& c : cases)
        announce(c.text, c.from);
    // Even text that does not parse takes an entry, and posting to all must then pass over every
    // one of these.
    EXPECT_EQ(master.peerCount(), std::size(cases));
    master.postDeviceInfoToAll();
    EXPECT_TRUE(peer->requests().empty());
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(MulticastMasterTest, MethodsAndTheNotificationText)
{
    client.texts[7] = "door open";
    announce(announcementText(kHostA, 8080, "GET", "/first"));
    ASSERT_TRUE(peer->waitFor(1));
    EXPECT_EQ(peer->requests()[0].method, "GET");
    EXPECT_EQ(peer->requests()[0].body, "");
    EXPECT_EQ(client.text(7), ""); // delivered, so cleared

    client.texts[7] = "window open";
    announce(announcementText(kHostA, 8080, "PUT", "/other")); // nothing sent, counts as answered
    EXPECT_EQ(client.text(7), "");

    client.texts[7] = "smoke";
    announce(announcementText(kHostA, 8080, "POST", "/second"));
    ASSERT_TRUE(peer->waitFor(2));
    EXPECT_EQ(nlohmann::json::parse(peer->requests()[1].body)[0]["notify"], "smoke");

    // Signal 1200: every peer again, in table order; the text goes out once.
    client.texts[7] = "smoke";
    master.postDeviceInfoToAll();
    // Two earlier requests plus two new ones: the PUT peer is again sent nothing. The GET to
    // /first goes out first and uses up the text although it has no body, so /second gets an empty
    // notify.
    ASSERT_TRUE(peer->waitFor(4));
    auto requests = peer->requests();
    EXPECT_EQ(requests[2].path, "/first");
    EXPECT_EQ(requests[3].path, "/second");
    EXPECT_EQ(nlohmann::json::parse(requests[3].body)[0]["notify"], "");
}

TEST_F(MulticastMasterTest, NothingIsSentWithoutTheFactoryIdentity)
{
    client.putItem(1, "Vesk", "");
    announce(announcementText(kHostA, 8080));
    master.postDeviceInfoToAll();
    EXPECT_TRUE(peer->requests().empty());
}

TEST_F(MulticastMasterTest, TheTableIsBoundedAndAFloodDoesNotShutAPeerOut)
{
    for (size_t i = 0; i < MulticastMaster::kMaxPeers + 10; ++i)
        announce("junk " + std::to_string(i));
    EXPECT_EQ(master.peerCount(), MulticastMaster::kMaxPeers);
    // The table is full of junk here, so the real peer has to displace an entry; the count stays
    // at kMaxPeers.
    announce(announcementText(kHostA, 8080));
    EXPECT_TRUE(peer->waitFor(1));
    EXPECT_EQ(master.peerCount(), MulticastMaster::kMaxPeers);
}

TEST_F(MulticastMasterTest, AFailedPostKeepsTheNotificationText)
{
    client.texts[7] = "door open";
    // Nothing listens on port 9 in this namespace, so the connection fails.
    EXPECT_EQ(master.postToPeer("POST", "http://10.77.0.1:9", "/", "x"), -1);
    announce(announcementText(kHostA, 9));
    EXPECT_EQ(client.text(7), "door open");
}
