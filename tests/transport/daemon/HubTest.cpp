// The hub, its pending ids and the envelopes, without a node.
#include "transport/daemon/MessageIdList.h"
#include "transport/daemon/VeskClient.h"
#include "transport/daemon/VeskGateway.h"
#include "transport/daemon/VeskTransport.h"

#include "support/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Records what the hub hands it; takes every notification.
class RecordingObserver : public Observer {
public:
    // The hold comes before the lock is taken, so the test thread can still call list() while the
    // dispatch thread is kept waiting here.
    int onNotify(int event, const std::string& text) override
    {
        if (holdFirst) {
            // Tells the test that the dispatch thread has arrived. The loop below then keeps it
            // until the test clears holdFirst.
            holding = true;
            while (holdFirst)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(std::to_string(event) + ":" + text);
        // A return of 1 marks the notification as taken. In the lifecycle test the observer
        // attached second therefore sees none of the texts.
        return 1;
    }
    int setActivityLifecycle(int lifecycle) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back("lifecycle:" + std::to_string(lifecycle));
        return 1;
    }
    int getObserverType() override { return 2; }
    void detach() override { }
    int onTimeout(int, int) override { return 0; }
    int onMessage(int) override { return 0; }
    // Returns a copy made under the lock, so a test can compare it while the dispatch thread goes
    // on adding entries.
    std::vector<std::string> list()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    std::mutex mutex;
    std::vector<std::string> seen;
    // Both flags are atomic because the test thread and the dispatch thread use them without
    // holding the mutex.
    std::atomic<bool> holdFirst { false };
    std::atomic<bool> holding { false };
};

} // namespace

// The list holds 100 ids. With id0 to id99 stored, adding id100 pushes out id0 and leaves the size
// at 100. An empty id is refused with a result of its own.
TEST(MessageIdListTest, AFullListDropsOnlyItsOldestId)
{
    MessageIdList ids;
    EXPECT_EQ(MessageIdList::kEmpty, ids.add(""));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(MessageIdList::kDone, ids.add("id" + std::to_string(i)));
    // Adding an id that is already there must neither grow the full list nor push anything out. If
    // it did, id1 would be gone by the checks below.
    EXPECT_EQ(MessageIdList::kPresent, ids.add("id5"));
    ASSERT_EQ(MessageIdList::kDone, ids.add("id100"));
    EXPECT_EQ(100u, ids.size());
    EXPECT_EQ(MessageIdList::kAbsent, ids.contains("id0"));
    // A request still waiting is not forgotten.
    EXPECT_EQ(MessageIdList::kPresent, ids.contains("id1"));
    EXPECT_EQ(MessageIdList::kPresent, ids.contains("id100"));
    // Removing reports whether the id was there: the first call takes id1 out, the second finds
    // nothing.
    EXPECT_EQ(MessageIdList::kDone, ids.remove("id1"));
    EXPECT_EQ(MessageIdList::kAbsent, ids.remove("id1"));
}

// A received text whose messageID is pending arrives as event 3 and uses up the id. The same text
// sent again, or one that is not JSON, arrives as event 2.
TEST(VeskGatewayTest, RoutesResponsesOnceAndEverythingElseAsRequests)
{
    VeskGateway hub;
    RecordingObserver observer;
    hub.attach(&observer);
    std::string id;
    hub.newMessageId(id);
    ASSERT_EQ(36u, id.size());
    const std::string response = "{ \"messageID\": \"" + id + "\" }";
    hub.post(Subject::kEventReceived, response);
    hub.post(Subject::kEventReceived, response); // no longer pending
    hub.post(Subject::kEventReceived, "not json");
    // The empty text reaches no observer, which is why six posts give five entries.
    hub.post(Subject::kEventReceived, "");
    hub.post(Subject::kEventRequest, "out");
    hub.post(Subject::kEventCommand, "0x00000001");
    // Delivery happens on another thread, so the entries must have arrived before the hub is
    // stopped.
    ASSERT_TRUE(waitUntil([&] { return observer.list().size() >= 5; }));
    hub.stop();
    // The observer is declared after the hub and so is destroyed before it. Detaching first keeps
    // the hub from holding a pointer to a dead object.
    hub.detach(&observer);
    EXPECT_EQ((std::vector<std::string> {
                  "3:" + response, "2:" + response, "2:not json", "0:out", "3:0x00000001" }),
        observer.list());
}

// Texts end at the first observer, which takes them, while a lifecycle change goes on to the
// second one too. The change also empties the queue and the list of pending ids.
TEST(VeskGatewayTest, ALifecycleChangeReachesEveryObserverAndDropsWhatWaits)
{
    VeskGateway hub;
    RecordingObserver first;
    RecordingObserver second;
    hub.attach(&first);
    hub.attach(&second);
    std::string id;
    // Leaves one id pending, so that the size of zero checked at the end shows that the lifecycle
    // change cleared the list.
    hub.newMessageId(id);
    // The first text holds the dispatch thread while the others queue up.
    first.holdFirst = true;
    hub.post(Subject::kEventRequest, "first");
    // Without this wait the other texts could be queued before "first" is taken out, and since the
    // queue orders by type, "b" would then overtake it.
    ASSERT_TRUE(waitUntil([&] { return first.holding.load(); }));
    hub.post(Subject::kEventLifecycle, "0x00000101");
    hub.post(Subject::kEventLifecycle, "0x00000100");
    hub.post(Subject::kEventRequest, "a");
    hub.post(Subject::kEventReceived, "b");
    first.holdFirst = false;
    // Smaller types go first; the second lifecycle text is dropped with the
    // queue.
    ASSERT_TRUE(waitUntil([&] { return second.list().size() == 1; }));
    // Posted only after the change has reached the second observer, so that it is not among the
    // waiting texts that are dropped. Its arrival shows that the hub goes on working.
    hub.post(Subject::kEventRequest, "after");
    ASSERT_TRUE(waitUntil([&] { return first.list().size() == 5; }));
    hub.stop();
    hub.detach(&first);
    hub.detach(&second);
    // The queue was filled in the order lifecycle, lifecycle, a, b and is emptied as b, a,
    // lifecycle. Only one lifecycle entry appears, because the other was still waiting when the
    // first took effect.
    EXPECT_EQ((std::vector<std::string> { "0:first", "2:b", "0:a", "lifecycle:1", "0:after" }), first.list());
    EXPECT_EQ((std::vector<std::string> { "lifecycle:1" }), second.list());
    EXPECT_EQ(0u, hub.pendingIds().size());
}

// The envelopes are compared as plain text, so the order of the members and the spacing count as
// well. An empty argument list becomes null rather than an empty array, and an empty function name
// stays in as an empty string.
TEST(EnvelopeTest, RequestsCarryTheMembersInOrderWithEmptyFieldsAndNullArguments)
{
    EXPECT_EQ(
        "{ \"functionName\": \"\", \"timestamp\": \"\", \"sourceID\": \"dev-1\", \"protocolID\": "
        "\"REQUEST@VESKTRANSPORT@1.0\", \"signature\": \"\", \"sessionID\": \"s-9\", \"priority\": \"1\", "
        "\"desID\": \"node-7\", \"messageID\": \"m-1\", \"functionID\": \"0x3FF\", \"functionArgument\": "
        "null }",
        VeskClient::requestText("m-1", "0x3FF", "", "s-9", "node-7", "dev-1", {}));
    // The one argument is given as four strings but written as five members, because the
    // encryption type is filled in by requestText itself.
    EXPECT_EQ(
        "{ \"functionName\": \"deviceLoginNode\", \"timestamp\": \"\", \"sourceID\": \"dev-1\", "
        "\"protocolID\": \"REQUEST@VESKTRANSPORT@1.0\", \"signature\": \"\", \"sessionID\": \"\", "
        "\"priority\": \"1\", \"desID\": \"node-7\", \"messageID\": \"m-2\", \"functionID\": \"0x311\", "
        "\"functionArgument\": [ { \"argumentID\": \"01\", \"argumentName\": \"nodeID\", "
        "\"argumentEncodeType\": \"none\", \"argumentEncryptionType\": \"none\", \"argumentValue\": "
        "\"node-7\" } ] }",
        VeskClient::requestText("m-2", "0x311", "deviceLoginNode", "", "node-7", "dev-1",
            { { "01", "nodeID", "none", "node-7" } }));
}

// Only the path segment between the hash name and the divisor is replaced by stars. An address
// without these segments comes back unchanged.
TEST(VeskTransportTest, LogsNeverShowTheTimeToken)
{
    EXPECT_EQ(
        "wss://h:1/dev/SHA-256/***/3600", VeskTransport::maskedUri("wss://h:1/dev/SHA-256/abc123/3600"));
    EXPECT_EQ("ws://h/x", VeskTransport::maskedUri("ws://h/x"));
}

// No transport object exists here. The second call checks that a failed send leaves nothing behind
// that would change the next result.
TEST(VeskTransportTest, SendWithoutAConnectionReportsAFailure)
{
    EXPECT_EQ(VeskTransport::kFailed, VeskTransport::send("{}"));
    EXPECT_EQ(VeskTransport::kFailed, VeskTransport::send("{}"));
}
