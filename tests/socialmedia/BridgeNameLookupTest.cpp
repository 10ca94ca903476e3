// veskSocialMedia with an endpoint named by a host name whose lookup never
// answers: the daemon runs in a network and mount namespace of its own,
// whose resolv.conf names a name server on its loopback that reads every
// query and answers none (a resolver would wait 150 s for it); and one whose
// lookup fails.
#include "BridgeFixture.h"

#include "support/WaitUntil.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

// Runs the command after it in new namespaces, with the silent name server.
// Arguments: resolv.conf to mount, the file the server counts queries in.
const char* const kSilentResolver = R"(set -e
ip link set lo up
mount --bind "$1" /etc/resolv.conf
/usr/bin/python3 -c '
import os, select, socket, sys
server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.bind(("127.0.0.1", 53))
parent = os.getppid()
print("listening", flush=True)
with open(sys.argv[1], "a") as queries:
    while os.getppid() == parent:
        if select.select([server], [], [], 0.5)[0]:
            server.recv(4096)
            queries.write("query\n")
            queries.flush()
' "$2" > "$2.ready" &
while [ ! -s "$2.ready" ]; do sleep 0.05; done
shift 2
exec "$@"
)";

class BridgeNameLookup : public BridgeFixture {
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        _root->writeFile("/resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n");
        _queries = _root->dir() + "/queries";
        _launcher = { "unshare", "--net", "--mount", "--", "/bin/sh", "-c", kSilentResolver, "sh",
            _root->dir() + "/resolv.conf", _queries };
        registered();
        setItem(508, "TelegramUrl", "https://hang.example.test:443/ep0");
    }

    // The daemon's lookup has reached the name server.
    bool asked()
    {
        return waitUntil(
            [&] {
                std::ifstream in(_queries);
                std::stringstream text;
                text << in.rdbuf();
                return text.str().find("query") != std::string::npos;
            },
            std::chrono::seconds(30));
    }

    std::string _queries;
};

} // namespace

TEST_F(BridgeNameLookup, EndsAtTheTimeOut)
{
    startDaemon();
    online();
    ASSERT_TRUE(bus().fireTimer(10, 2));
    ASSERT_TRUE(asked()) << log();
    // The time-out is 3 s at the daemon's time scale.
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_NE(log().find("time-out"), std::string::npos) << log();
}

// At the real time scale the time-out would come after a minute, the
// resolver's after 150 s: the stop does not wait for either.
TEST_F(BridgeNameLookup, DoesNotHoldUpTheStop)
{
    startDaemon({ { "VESK_TIME_SCALE", "1" } });
    online();
    ASSERT_TRUE(bus().fireTimer(10, 2));
    ASSERT_TRUE(asked()) << log();
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(_daemon->stop(SIGTERM, std::chrono::seconds(20)), 0) << log();
    RecordProperty("stopMillis",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked)
                .count()));
    _daemon.reset();
}

// A name server that is not there fails the lookup at once, and with it the
// request, long before its time-out (a minute at the real time scale).
TEST_F(BridgeNameLookup, ThatFailsFailsTheRequestAtOnce)
{
    _root->writeFile("/resolv.conf", "nameserver 127.0.0.2\noptions timeout:30 attempts:5\n");
    startDaemon({ { "VESK_TIME_SCALE", "1" } });
    online();
    ASSERT_TRUE(bus().fireTimer(10, 2));
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_NE(log().find("HTTP POST error [name lookup: "), std::string::npos) << log();
}
