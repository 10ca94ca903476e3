#ifndef VESK_TESTS_TRANSPORT_SESSIONFIXTURE_H
#define VESK_TESTS_TRANSPORT_SESSIONFIXTURE_H

#include "CloudNode.h"
#include "support/BusClientTest.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// Two mock nodes (the endpoint and the alternate one) sharing one cloud
// state and test CA, started once per test program.
struct NodePair {
    static NodePair& shared();
    NodePair();
    ~NodePair();
    std::string dir;
    std::string caPath;
    std::string statePath;
    std::unique_ptr<CloudNode> primary;
    std::unique_ptr<CloudNode> alternate;
};

// A hub on the private bus whose identity the nodes know, and veskTransport
// run against the primary node.
class SessionFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Starts veskTransport and waits for its central client.
    std::unique_ptr<ChildProcess> startDaemon(const std::vector<std::string>& args = {});
    // Signal 401, then waits until the daemon logged in.
    bool goOnline(ChildProcess& daemon, int sessions = 1);
    bool logHas(ChildProcess& daemon, const std::string& text, int count = 1);
    bool waitFrames(CloudNode& node, const std::string& functionId, size_t count);
    bool waitRecords(CloudNode& node, const std::string& event, size_t count);
    // Waits until the hub's answers to the node's calls stop coming.
    bool waitAnswersSettle(CloudNode& node);
    // Sends signal 401 until node has recorded this many upgrades.
    bool startUntilUpgrades(CloudNode& node, size_t count);
    // Signal 400, then waits until node has recorded this many closes.
    bool stopSession(CloudNode& node, size_t closes);
    std::string item(int id);
    // The cloud's state as the nodes read it; divisor: the hub's item 216 as
    // stored ("" for none).
    void writeCloudState(const std::string& divisor = "");

    NodePair& nodes() { return NodePair::shared(); }
    PrivateBus& bus() { return PrivateBus::shared(); }

    std::unique_ptr<TestRoot> _root;
    std::unique_ptr<BusClient> _items;
};

inline const char* const kDeviceId = "dev-4f2a9c";
inline const char* const kNodeAccessToken = "nat-0123456789abcdef";
inline const char* const kNodeId = "node-7";

#endif
