/*
 * Prepares a private bus, two mock nodes and a set of stored items, then drives veskTransport
 * through signals and watches it through its log and the nodes' records. The bus and the nodes are
 * shared by the tests of a program, while SetUp renews the items, the cloud state and the test
 * root before each test. Most helpers poll until a total is reached, not an increase: log counts
 * run from the start of the daemon, so the second login of one daemon is awaited with a count of
 * two. A daemon must be started before goOnline or startUntilUpgrades can have an effect, since
 * both work by raising signal 401.
 */
#include "SessionFixture.h"

#include "central/DbusGMainLoop.h"
#include "common/veskEncry.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Declares parameters 0x01 and 0x04, the two that the map messages and set calls of the tests
// refer to.
const char* kCapabilities
    = "<?xml version=\"1.0\"?><VESK_PROTOCOL><VESK Version=\"1.0\" Group=\"1\">"
      "<VESK_Message MessageID=\"c\" MessageType=\"0x5003\" MessageName=\"N.A\">"
      "<VESK_Properties DesID=\"d\" NodeID=\"n\"/><VESK_Params>"
      "<VESK_Param ParamID=\"0x01\" UIName=\"Relay\" UIComponentType=\"0x02\" ParamValue=\"\"/>"
      "<VESK_Param ParamID=\"0x04\" UIName=\"Note\" UIComponentType=\"0x04\" ParamValue=\"hello\"/>"
      "</VESK_Params></VESK_Message></VESK></VESK_PROTOCOL>";

// Each search starts one character after the last hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// The pair is built at the first call and destroyed when the program ends, so tests must clear the
// nodes instead of expecting new ones.
NodePair& NodePair::shared()
{
    static NodePair pair;
    return pair;
}

NodePair::NodePair()
{
    std::string pattern = (fs::temp_directory_path() / "vesk-node-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, so pattern holds the real directory
    // name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    caPath = dir + "/certs/ca.pem";
    statePath = dir + "/cloud-state.json";
    CloudNode::Options first;
    // Both nodes get the same directory and state file, so one call of writeCloudState is enough
    // for the two of them.
    primary = std::make_unique<CloudNode>(dir, statePath, first);
    CloudNode::Options second;
    second.name = "alternate";
    alternate = std::make_unique<CloudNode>(dir, statePath, second);
}

NodePair::~NodePair()
{
    // The nodes go before the directory they were given is deleted. The error code overload keeps
    // a failed removal from throwing out of the destructor.
    primary.reset();
    alternate.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void SessionFixture::SetUpTestSuite()
{
    DbusGMainLoop::getInstance()->start();
    PrivateBus::shared();
    NodePair::shared();
}

void SessionFixture::SetUp()
{
    _root = std::make_unique<TestRoot>();
    // OpenSSL takes its default CA file from this variable. It is set before a test starts the
    // daemon, which can then accept the nodes' certificates.
    setenv("SSL_CERT_FILE", nodes().caPath.c_str(), 1);
    ASSERT_TRUE(bus().startManager());
    bus().reset();
    writeCloudState();
    nodes().primary->clear();
    nodes().alternate->clear();
    _items = std::make_unique<BusClient>(0);
    ASSERT_EQ(_items->connect(), 1);
    _items->setItem(200, kNodeId, "Node Seven");
    _items->setItem(201, "deviceId", kDeviceId);
    _items->setItem(203, "nodeAccessToken", kNodeAccessToken);
    // Item 300 is the endpoint in use; items 301 and 302 are the fallbacks. Tests that need a
    // third address overwrite item 302, which here points to the primary node again.
    _items->setItem(300, "WsEndpoinUrl", nodes().primary->url());
    _items->setItem(301, "WsEndpoinUrl01", nodes().alternate->url());
    _items->setItem(302, "WsEndpoinUrl02", nodes().primary->url());
    _root->writeFile("/opt/vesk/config/deviceCapabilities", veskEncry::base64Encode(kCapabilities) + "\n");
}

void SessionFixture::TearDown()
{
    // GoogleTest calls TearDown even if an assertion in SetUp failed, in which case the client may
    // not exist yet.
    if (_items) {
        EXPECT_EQ(_items->errors, 0);
    }
    _items.reset();
    _root.reset();
}

std::unique_ptr<ChildProcess> SessionFixture::startDaemon(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = { programPath("transport/daemon/veskTransport") };
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess::Options options;
    options.io = ChildProcess::Io::Capture;
    options.outputDir = _root->dir();
    // Ping period 6 s, login wait 6 s.
    options.env = { { "VESK_TIME_SCALE", "0.1" }, { "LANG", "C" } };
    // The heartbeat of an earlier daemon of the same test does not count.
    const std::vector<std::string> journal = bus().journal();
    // Counted before the daemon is started, so that its own first heartbeat is not missed: with
    // two entries in the journal, the wait below is for the third.
    const int heartbeats = static_cast<int>(std::count(journal.begin(), journal.end(), "signal 604"));
    auto daemon = std::make_unique<ChildProcess>(argv, options);
    // A run with arguments may print something and end without raising the signal, so only a plain
    // start waits for it.
    if (args.empty()) {
        EXPECT_TRUE(bus().waitForJournal("signal 604", heartbeats + 1, 30000)) << daemon->errors();
    }
    return daemon;
}

bool SessionFixture::logHas(ChildProcess& daemon, const std::string& text, int count)
{
    return waitUntil([&] { return countOf(daemon.errors(), text) >= static_cast<size_t>(count); },
        std::chrono::seconds(60));
}

// Signal 401 is raised at least once, even if the wanted number of logins is already in the log,
// and again after every 15 seconds without success.
bool SessionFixture::goOnline(ChildProcess& daemon, int sessions)
{
    // A start that arrives while the last session is still being torn down
    // is ignored, as on the board; the test then starts again.
    const auto online
        = [&] { return countOf(daemon.errors(), "Session Id =[***]") >= static_cast<size_t>(sessions); };
    return waitUntil(
        [&] {
            _items->setSignal(401);
            return waitUntil(online, std::chrono::seconds(15));
        },
        std::chrono::seconds(90));
}

bool SessionFixture::waitFrames(CloudNode& node, const std::string& functionId, size_t count)
{
    return waitUntil([&] { return node.frames(functionId).size() >= count; }, std::chrono::seconds(60));
}

bool SessionFixture::waitRecords(CloudNode& node, const std::string& event, size_t count)
{
    return waitUntil([&] { return node.records(event).size() >= count; }, std::chrono::seconds(60));
}

// Compares two counts taken at least two seconds apart and is done when they are equal. The first
// is compared with zero, so callers must make sure that answers have begun to arrive.
bool SessionFixture::waitAnswersSettle(CloudNode& node)
{
    size_t answers = 0;
    return waitUntil(
        [&] {
            const size_t now = node.frames("0x314").size();
            const bool settled = now == answers;
            answers = now;
            if (!settled)
                std::this_thread::sleep_for(std::chrono::seconds(2));
            return settled;
        },
        std::chrono::seconds(180));
}

bool SessionFixture::startUntilUpgrades(CloudNode& node, size_t count)
{
    // A start while the last session still ends is ignored, as on the
    // board: it is sent again until the attempt shows.
    return waitUntil(
        [&] {
            // Checked before the signal is raised, so no further start is sent once the count is
            // reached.
            if (node.records("upgrade").size() >= count)
                return true;
            _items->setSignal(401);
            return waitUntil(
                [&] { return node.records("upgrade").size() >= count; }, std::chrono::seconds(5));
        },
        std::chrono::seconds(90));
}

bool SessionFixture::stopSession(CloudNode& node, size_t closes)
{
    _items->setSignal(400);
    return waitRecords(node, "closed", closes);
}

void SessionFixture::writeCloudState(const std::string& divisor)
{
    nlohmann::json state = { { "deviceId", kDeviceId }, { "nodeAccessToken", kNodeAccessToken } };
    if (!divisor.empty())
        state["divisor"] = std::stoi(divisor);
    const std::string temporary = nodes().statePath + ".tmp";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the rename puts it in place. A node that reads meanwhile sees the old state or the new one,
    // not half of it.
    std::ofstream(temporary, std::ios::trunc) << state.dump();
    fs::rename(temporary, nodes().statePath);
}

// The result is empty if getItem leaves the value untouched.
std::string SessionFixture::item(int id)
{
    std::string key;
    std::string value;
    _items->getItem(id, key, value);
    return value;
}
