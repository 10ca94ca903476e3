// The client against the transport's mock cloud node (tests/peers/cloudnode.py),
// over ws and wss. Skipped when the node is not in the source tree.
#include "support/ChildProcess.h"
#include "support/PeerPort.h"
#include "support/WaitUntil.h"
#include "transport/websocket/webSocketClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kNode = VESK_SOURCE_DIR "/tests/peers/cloudnode.py";
const auto kLong = std::chrono::seconds(30);

// A file that does not exist yet reads as an empty string, which lets a test poll the record
// before the node has written it.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Collects what the client reports. The mutex and the atomic flag let the test poll count() and
// closed while callbacks are still arriving.
class NodeClient : public webSocketClient {
public:
    // Closing has to happen here and not in the base destructor: by then the mutex and the vector
    // would be destroyed and a callback would no longer reach these overrides.
    ~NodeClient() override { closeConnection(); }
    void onMessage(const std::string& message) override
    {
        std::lock_guard<std::mutex> hold(lock);
        messages.push_back(message);
    }
    void onClose(int) override { closed = true; }
    size_t count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return messages.size();
    }

    std::mutex lock;
    std::vector<std::string> messages;
    std::atomic<bool> closed { false };
};

class CloudNodeTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!fs::exists(kNode))
            GTEST_SKIP() << "no mock cloud node";
        // mkdtemp() replaces the X characters in place, so it needs the writable buffer of a
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "vesk-node-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        // Set only once the directory exists. After a skip or a failed mkdtemp() it stays empty,
        // and TearDown(), which still runs, removes nothing.
        _dir = pattern;
        // Written before the node starts, since its path is among the node's arguments.
        std::ofstream(_dir + "/state.json") << R"({"deviceId": "dev-1", "nodeAccessToken": "token"})";
        std::vector<std::string> args
            = { "/usr/bin/python3", kNode, "--port-file", _dir + "/port", "--certdir", _dir + "/certs",
                  "--script", scriptPath(), "--record", recordPath(), "--state", _dir + "/state.json" };
        if (std::string(GetParam()) == "ws")
            args.push_back("--plain");
        ChildProcess::Options options;
        options.io = ChildProcess::Io::Capture;
        options.outputDir = _dir;
        _node = std::make_unique<ChildProcess>(args, options);
        _port = waitForPeerPort(*_node, _dir + "/port", "the cloud node");
        // OpenSSL's default trust lookup reads this variable, so it has to name the node's CA
        // before a client starts. It holds for the whole process, hence the unsetenv() in
        // TearDown().
        setenv("SSL_CERT_FILE", (_dir + "/certs/ca.pem").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("SSL_CERT_FILE");
        // The node object goes before the directory that it was given for its output and its
        // files.
        _node.reset();
        if (!_dir.empty()) {
            // With an error code, remove_all() reports a failure here instead of throwing out of
            // the teardown.
            std::error_code ec;
            fs::remove_all(_dir, ec);
        }
    }
    std::string scriptPath() const { return _dir + "/script.json"; }
    std::string recordPath() const { return _dir + "/record.jsonl"; }
    std::string url() const
    {
        return std::string(GetParam()) + "://localhost:" + std::to_string(_port) + "/dev-1/SHA-256/hash/60";
    }

    std::string _dir;
    int _port = 0;
    std::unique_ptr<ChildProcess> _node;
};

// Runs in two stages. The client's texts must first appear in the node's record; only then is the
// script written that makes the node send and close, so the two directions do not mix.
TEST_P(CloudNodeTest, TextsBothWaysAndTheNodesClose)
{
    NodeClient client;
    client.setUrl(url());
    ASSERT_EQ(0, client.start());
    const std::string large(1 << 20, 'z');
    ASSERT_EQ(5, client.sendText("hello node"));
    ASSERT_EQ(5, client.sendText(large));
    // The record holds the text of 1 MiB, so a failure prints only its first 2000 characters.
    ASSERT_TRUE(waitUntil(
        [&] {
            std::string record = readFile(recordPath());
            return record.find(R"("text": "hello node")") != std::string::npos
                && record.find("\"text\": \"" + large + "\"") != std::string::npos;
        },
        kLong))
        << readFile(recordPath()).substr(0, 2000);

    // The actions are expected to arrive in the order written: 65536 times 'x', the short text,
    // then the close. 65536 is the smallest payload that needs the 64-bit length form.
    std::ofstream(scriptPath())
        << R"({"actions": [{"size": 65536}, {"text": "from node"}, {"close": true}]})";
    ASSERT_TRUE(waitUntil([&] { return !client.isRunning(); }, kLong));
    EXPECT_TRUE(client.closed.load());
    // The messages are read below without the lock, which relies on the wait above having seen the
    // client stop.
    ASSERT_EQ(2u, client.count());
    EXPECT_EQ(std::string(65536, 'x'), client.messages[0]);
    EXPECT_EQ("from node", client.messages[1]);
}

INSTANTIATE_TEST_SUITE_P(Schemes, CloudNodeTest, ::testing::Values("ws", "wss"));

} // namespace
