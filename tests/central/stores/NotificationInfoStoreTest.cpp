/*
 * Exercises the two places where a notification can end up: a history file of JSON elements and
 * the pending list kept in item 852 of the client. An addition goes to the history, and also to
 * the pending list when its flag is true; getNotification then takes pending entries back out,
 * newest first. The tests run against a temporary root and a fake client, and compare both places
 * after each step. Much of the attention goes to damaged content, size limits, failed reads and
 * simultaneous writers, where one place may change while the other must not.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "central/NotificationInfoStore.h"
#include "common/FileUtils.h"
#include "support/ChildProcess.h"
#include "support/FakeManagerClient.h"
#include "support/TestRoot.h"

namespace {

using Element = NotificationInfoStore::Element;
const char* const kHistory = "/opt/vesk/config/HistoricalData";

// The fixed default time keeps the serialised element reproducible, which the exact JSON
// comparison and the size limit test depend on.
Element makeElement(const std::string& message, int64_t epoch = 1700000000)
{
    Element element;
    element.messageId = "id-" + message;
    element.message = message;
    element.timeOut = 10000;
    element.autoCancel = true;
    element.epochTime = epoch;
    return element;
}

std::vector<Element> parse(const std::string& text)
{
    // Throws when the text is not a JSON array of complete elements, so a malformed list fails the
    // calling test.
    return nlohmann::json::parse(text).get<std::vector<Element>>();
}

std::string dump(const std::vector<Element>& list)
{
    // Compact output without spaces, so its size can be held against the 1024 byte limit.
    nlohmann::json json = list;
    return json.dump();
}

std::vector<std::string> messagesOf(const std::string& text)
{
    std::vector<std::string> messages;
    for (const Element& element : parse(text))
        messages.push_back(element.message);
    return messages;
}

class NotificationInfoStoreTest : public ::testing::Test {
protected:
    // Runs after the members are built, so root already exists. The folder is created here because
    // the tests write and read the history file in it.
    NotificationInfoStoreTest() { FileUtils::createDirectories(root.path("/opt/vesk/config").c_str()); }

    std::string history() const { return root.readFile(kHistory); }

    TestRoot root;
    FakeManagerClient client;
    NotificationInfoStore* store = client.getNotificationInfoStore();
};

TEST_F(NotificationInfoStoreTest, EmptyPlacesReadAsEmptyArrays)
{
    std::string text;
    EXPECT_EQ(0, store->getNotificationList(text));
    EXPECT_EQ("[]", text);
    // Reading a missing list also creates item 852 with an empty array.
    EXPECT_EQ("notification", client.itemKey(852));
    EXPECT_EQ("[]", client.itemValue(852));

    text = "";
    EXPECT_EQ(0, store->appendHistoricalData(text));
    EXPECT_EQ("[]", text);
    EXPECT_EQ("[]", history());
}

TEST_F(NotificationInfoStoreTest, FirstAdditionCreatesTheHistory)
{
    EXPECT_EQ(0, store->addNotification(makeElement("hello"), false));
    EXPECT_EQ(
        R"([{"autoCancel":true,"epochTime":1700000000,"message":"hello","messageId":"id-hello","timeOut":10000}])",
        history());
    // With the flag false the pending item is not even created.
    EXPECT_EQ(0u, client.items.count(852));
}

TEST_F(NotificationInfoStoreTest, HistoryKeepsTheLastTwenty)
{
    std::vector<Element> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(makeElement("m" + std::to_string(i)));
    // The file starts exactly at the limit with m0 to m19, so one more entry must push out m0 and
    // leave m1 in front.
    root.writeFile(kHistory, dump(twenty));
    EXPECT_EQ(0, store->addNotification(makeElement("new"), false));
    std::vector<std::string> messages = messagesOf(history());
    ASSERT_EQ(20u, messages.size());
    EXPECT_EQ("m1", messages.front());
    EXPECT_EQ("new", messages.back());

    // A longer history written elsewhere loses one and gains one.
    twenty.resize(25, makeElement("x"));
    // The list is now m0 to m19 followed by five copies of x. An addition removes a single entry,
    // m0, so the length stays 25 and is not cut down to twenty.
    root.writeFile(kHistory, dump(twenty));
    EXPECT_EQ(0, store->addNotification(makeElement("new"), false));
    messages = messagesOf(history());
    ASSERT_EQ(25u, messages.size());
    EXPECT_EQ("m1", messages.front());
}

TEST_F(NotificationInfoStoreTest, BrokenHistoryIsEmptiedAndStartsAgain)
{
    // Three kinds of damage: text that is no JSON, JSON that is no array, and an array whose
    // element lacks required fields.
    for (const char* broken : { "not json", R"({"a":1})", R"([{"message":"no id"}])" }) {
        root.writeFile(kHistory, broken);
        // The addition that meets the damage fails and its message is lost, but it empties the
        // file, and this lets the next addition succeed.
        EXPECT_EQ(-1, store->addNotification(makeElement("lost"), false)) << broken;
        EXPECT_EQ("", history());
        EXPECT_EQ(0, store->addNotification(makeElement("first"), false));
        EXPECT_EQ((std::vector<std::string> { "first" }), messagesOf(history()));
    }
}

TEST_F(NotificationInfoStoreTest, MessageThatIsNotUtf8IsRefusedAndLosesNothing)
{
    EXPECT_EQ(0, store->addNotification(makeElement("A"), true));
    // The byte C3 opens a two-byte UTF-8 sequence that never gets its second byte. JSON output
    // cannot represent it, so the push has to fail before either place is rewritten.
    EXPECT_EQ(-1, store->pushNotification("caf\xC3", true));
    EXPECT_EQ((std::vector<std::string> { "A" }), messagesOf(history()));
    EXPECT_EQ((std::vector<std::string> { "A" }), messagesOf(client.itemValue(852)));
}

TEST_F(NotificationInfoStoreTest, PendingNotificationsAreTakenNewestFirst)
{
    EXPECT_EQ(0, store->addNotification(makeElement("A", 100), true));
    EXPECT_EQ(0, store->addNotification(makeElement("B", 200), true));
    // Pending entries are stored oldest first, so the newest one is taken from the end.
    EXPECT_EQ((std::vector<std::string> { "A", "B" }), messagesOf(client.itemValue(852)));

    Element taken = makeElement("untouched", 1);
    EXPECT_EQ(0, store->getNotification(taken));
    EXPECT_EQ("B", taken.message);
    EXPECT_EQ(200, taken.epochTime);
    // Only some fields are filled in: message and time come from the stored entry, while the
    // caller's messageId survives.
    EXPECT_EQ("id-untouched", taken.messageId);
    EXPECT_EQ((std::vector<std::string> { "A" }), messagesOf(client.itemValue(852)));

    EXPECT_EQ(0, store->getNotification(taken));
    EXPECT_EQ("A", taken.message);
    // Taking from an empty list is no error; it returns 0 and clears the message.
    EXPECT_EQ(0, store->getNotification(taken));
    EXPECT_EQ("", taken.message);
    EXPECT_EQ("[]", client.itemValue(852));

    client.putItem(852, "notification", "garbage");
    EXPECT_EQ(-1, store->getNotification(taken));
}

TEST_F(NotificationInfoStoreTest, FailedReadOfThePendingListLosesNothing)
{
    EXPECT_EQ(0, store->addNotification(makeElement("A", 100), true));
    const std::string pending = client.itemValue(852);

    // A failed read must not be mistaken for an empty list. Writing such a list back would wipe
    // out A.
    client.failNextCalls(1);
    Element taken;
    EXPECT_NE(0, store->getNotification(taken));
    EXPECT_EQ("", taken.message);
    EXPECT_EQ(pending, client.itemValue(852));

    client.failNextCalls(1);
    // The result is not checked here. B misses the pending list because its read failed, but it
    // still reaches the history.
    store->addNotification(makeElement("B", 200), true);
    EXPECT_EQ(pending, client.itemValue(852));
    EXPECT_EQ((std::vector<std::string> { "A", "B" }), messagesOf(history()));
}

TEST_F(NotificationInfoStoreTest, PushBuildsTheElement)
{
    // Taken before the push, so the element's time can be equal to it or later, but never earlier.
    const int64_t before = static_cast<int64_t>(time(nullptr));
    EXPECT_EQ(0, store->pushNotification("history only", false));
    EXPECT_EQ(0u, client.items.count(852));
    EXPECT_EQ(0, store->pushNotification("both", true));

    const std::vector<Element> list = parse(history());
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(36u, list[1].messageId.size());
    EXPECT_NE(list[0].messageId, list[1].messageId);
    EXPECT_EQ(10000, list[1].timeOut);
    EXPECT_TRUE(list[1].autoCancel);
    EXPECT_GE(list[1].epochTime, before);
    EXPECT_EQ((std::vector<std::string> { "both" }), messagesOf(client.itemValue(852)));
}

TEST_F(NotificationInfoStoreTest, BrokenPendingListStillUpdatesTheHistory)
{
    client.putItem(852, "notification", "{broken");
    EXPECT_EQ(0, store->addNotification(makeElement("kept"), true));
    // The unreadable pending text is kept as it is, and the addition still returns 0 because the
    // history took the message.
    EXPECT_EQ("{broken", client.itemValue(852));
    EXPECT_EQ((std::vector<std::string> { "kept" }), messagesOf(history()));
}

TEST_F(NotificationInfoStoreTest, FullPendingListDropsTheOldest)
{
    // Far more than fits. With two-digit numbers an element takes 109 bytes, so nine of them with
    // commas and brackets make 991 bytes, and ten would make 1101.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(0, store->addNotification(makeElement("message " + std::to_string(i)), true));
    const std::string pending = client.itemValue(852);
    EXPECT_LE(pending.size(), 1024u);
    const std::vector<std::string> messages = messagesOf(pending);
    ASSERT_GT(messages.size(), 5u);
    EXPECT_EQ("message 29", messages.back());
    // The newest ones, contiguous, and no room for one more.
    for (size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ("message " + std::to_string(30 - messages.size() + i), messages[i]);
    std::vector<Element> withOneMore = parse(pending);
    // Puts back the entry dropped last. With nine kept, the list begins at message 21 and this
    // adds message 20, which must exceed the limit; otherwise too much was dropped.
    withOneMore.insert(withOneMore.begin(), makeElement("message " + std::to_string(29 - messages.size())));
    EXPECT_GT(dump(withOneMore).size(), 1024u);

    // A notification that cannot fit by itself leaves the list as it was.
    EXPECT_EQ(0, store->addNotification(makeElement(std::string(1100, 'x')), true));
    // The message alone is longer than 1024 bytes, so dropping older entries could not make room
    // and they are spared. The history has no such limit on size.
    EXPECT_EQ(pending, client.itemValue(852));
    EXPECT_EQ(std::string(1100, 'x'), messagesOf(history()).back());
}

TEST_F(NotificationInfoStoreTest, ConcurrentAdditionsInOneProgramLoseNothing)
{
    // Both threads share one store and one client. Eight short entries stay below both the twenty
    // of the history and the 1024 bytes of the pending list, so a missing one means a lost update.
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 4; ++i)
                store->addNotification(makeElement(std::to_string(t) + "-" + std::to_string(i)), true);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(8u, messagesOf(client.itemValue(852)).size());
    EXPECT_EQ(8u, messagesOf(history()).size());
}

TEST_F(NotificationInfoStoreTest, TwoProgramsAddingAtOnceLoseNothing)
{
    // The pipe serves as a starting gate that holds back both children until they have been
    // created.
    int start[2];
    ASSERT_EQ(0, pipe(start));
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int program = 0; program < 2; ++program) {
        children.push_back(std::make_unique<ChildProcess>([&start, program] {
            // Each child has to give up its own copy of the write end; otherwise its read would
            // never see the end of the pipe.
            close(start[1]);
            char byte;
            (void)!read(start[0], &byte, 1);
            // Each process has a separate fake, so the history file is the only thing they share,
            // and the additions leave the pending list out.
            FakeManagerClient own;
            int failures = 0;
            for (int i = 0; i < 10; ++i) {
                const std::string message = std::to_string(program) + "-" + std::to_string(i);
                failures += own.getNotificationInfoStore()->addNotification(makeElement(message), false) != 0;
            }
            return failures;
        }));
    }
    close(start[0]);
    // Closing the last write end makes the blocked reads return, so both children begin adding at
    // nearly the same time.
    close(start[1]);
    for (auto& child : children)
        EXPECT_EQ(0, child->wait(std::chrono::seconds(30)));
    const std::vector<std::string> messages = messagesOf(history());
    // Two times ten entries just reach the history's limit, so none is dropped by design. The set
    // then rules out that a duplicate hides a lost entry.
    EXPECT_EQ(20u, messages.size());
    EXPECT_EQ(20u, std::set<std::string>(messages.begin(), messages.end()).size());
}

} // namespace
