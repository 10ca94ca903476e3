// veskSocialMedia with an endpoint named by a host name whose lookup never
// answers: the daemon runs in a network and mount namespace of its own,
// whose resolv.conf names a name server on its loopback that reads every
// query and answers none (a resolver would wait 150 s for it); one whose
// lookup fails; and one whose first answer comes after the exchange ended.
#include "BridgeFixture.h"

#include "support/WaitUntil.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

    // The name server has written what into its file.
    bool wrote(const std::string& what)
    {
        return waitUntil(
            [&] {
                std::ifstream in(_queries);
                std::stringstream text;
                text << in.rdbuf();
                return text.str().find(what) != std::string::npos;
            },
            std::chrono::seconds(30));
    }

    // The daemon's lookup has reached the name server.
    bool asked() { return wrote("query"); }

    // The entries of the daemon's environment that set name (the launcher
    // ends by running the daemon in its own process).
    std::vector<std::string> settingsOf(const std::string& name)
    {
        std::ifstream in("/proc/" + std::to_string(_daemon->pid()) + "/environ");
        std::vector<std::string> found;
        for (std::string entry; std::getline(in, entry, '\0');)
            if (entry.rfind(name + "=", 0) == 0)
                found.push_back(entry);
        return found;
    }

    std::string _queries;
};

// Runs the command after it in a mount namespace of its own whose
// resolv.conf names a name server on a loopback address of its choice. The
// server holds its answers until a file named like its log with ".release"
// appended exists, then answers every query at once: each name is
// 127.0.0.1 (no IPv6 address).
// Arguments: resolv.conf to write and mount, the file the server writes
// "query" and "answered" in.
const char* const kLateResolver = R"sh(set -e
/usr/bin/python3 -c '
import os, random, select, socket, struct, sys
server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
while True:
    address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255), random.randint(1, 254))
    try:
        server.bind((address, 53))
        break
    except OSError:
        pass
parent = os.getppid()
release = sys.argv[1] + ".release"
print(address, flush=True)

def answer(query):
    ident = struct.unpack(">H", query[:2])[0]
    end = 12
    while query[end]:
        end += query[end] + 1
    kind = struct.unpack(">H", query[end + 1:end + 3])[0]
    question = query[12:end + 5]
    found = struct.pack(">HHHIH", 0xC00C, 1, 1, 0, 4) + socket.inet_aton("127.0.0.1") if kind == 1 else b""
    return struct.pack(">HHHHHH", ident, 0x8180, 1, 1 if found else 0, 0, 0) + question + found

held = []
with open(sys.argv[1], "a") as log:
    while os.getppid() == parent:
        released = os.path.exists(release)
        if held and released:
            for query, peer in held:
                server.sendto(answer(query), peer)
            held = []
            log.write("answered\n")
            log.flush()
        if not select.select([server], [], [], 0.1)[0]:
            continue
        query, peer = server.recvfrom(4096)
        log.write("query\n")
        log.flush()
        if released:
            server.sendto(answer(query), peer)
        else:
            held.append((query, peer))
' "$2" > "$2.ready" &
while [ ! -s "$2.ready" ]; do sleep 0.05; done
printf "nameserver %s\noptions timeout:30 attempts:1\n" "$(cat "$2.ready")" > "$1"
mount --bind "$1" /etc/resolv.conf
shift 2
exec "$@"
)sh";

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

// At the real time scale the time-out comes after a minute, the
// resolver's after 150 s: the stop does not wait for either.
TEST_F(BridgeNameLookup, DoesNotHoldUpTheStop)
{
    startDaemon({ { "VESK_TIME_SCALE", "1" } });
    EXPECT_EQ(settingsOf("VESK_TIME_SCALE"), std::vector<std::string> { "VESK_TIME_SCALE=1" });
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
    EXPECT_EQ(settingsOf("VESK_TIME_SCALE"), std::vector<std::string> { "VESK_TIME_SCALE=1" });
    online();
    const auto fired = std::chrono::steady_clock::now();
    ASSERT_TRUE(bus().fireTimer(10, 2));
    // Waits past the time-out, so that a request that waited for it shows
    // as late rather than as missing.
    ASSERT_TRUE(bus().waitForJournal("priority 10 1 TextId_bot_0003", 1, 90000)) << log();
    const auto took = std::chrono::steady_clock::now() - fired;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 30000) << log();
    EXPECT_NE(log().find("HTTP POST error [name lookup: "), std::string::npos) << log();
}

// The first lookup answers after its exchange ended at the time-out (3 s
// at the tests' time scale, the resolver's own would come after 30 s): the
// answer is dropped, the daemon goes on, and the next request looks the name
// up again and reaches the service.
TEST_F(BridgeNameLookup, AnAnswerAfterTheTimeOutIsDropped)
{
    TelegramMock::Serving plain;
    plain.plain = true;
    useService(TelegramMock::shared(plain));
    registered();
    std::string url = service().url(0);
    url.replace(url.find("127.0.0.1"), 9, "late.example.test");
    setItem(508, "TelegramUrl", url);
    _launcher = { "unshare", "--mount", "--", "/bin/sh", "-c", kLateResolver, "sh",
        _root->dir() + "/resolv.conf", _queries };
    startDaemon();
    online();
    ASSERT_TRUE(bus().fireTimer(10, 2));
    ASSERT_TRUE(asked()) << log();
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_NE(log().find("time-out"), std::string::npos) << log();
    _root->writeFile("/queries.release", "");
    ASSERT_TRUE(wrote("answered")) << log();
    // The lookup's thread hands the answer on as soon as it has it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(_daemon->running()) << log();
    poll();
    EXPECT_TRUE(_daemon->running()) << log();
}
