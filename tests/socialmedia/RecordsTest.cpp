// The bridge's JSON records and the merge of received relay buttons.
#include "records/JsonHttpd.h"
#include "records/JsonHttpdDataCollectSensors.h"
#include "socialmedia/JsonTelegramTransport.h"
#include "socialmedia/TelegramUpdater.h"

#include <gtest/gtest.h>

using Entry = JsonTelegramTransport::JsonTelegramTransport;
using JsonTelegramTransport::parseList;
using JsonTelegramTransport::toJsonText;

// Object keys come out in alphabetical order because nlohmann::json keeps them in a sorted map by
// default, so the exact text can be compared whatever order the fields were set in. Fields left
// unset are still written, as empty strings.
TEST(TelegramTransportRecord, WritesCompactSortedArrays)
{
    Entry entry;
    entry.name = "jsonTimestamp";
    entry.value = "1609462861";
    EXPECT_EQ(
        toJsonText({ entry }), R"([{"desc":"","name":"jsonTimestamp","type":"","value":"1609462861"}])");
    EXPECT_EQ(toJsonText({}), "[]");
    entry.value = "Gr\xc3\xbc\xc3\x9f"
                  "e";
    EXPECT_EQ(toJsonText({ entry }),
        "[{\"desc\":\"\",\"name\":\"jsonTimestamp\",\"type\":\"\",\"value\":\"Gr\xc3\xbc\xc3\x9f"
        "e\"}]");
    // The byte 0xff cannot occur in UTF-8, and the library's default dump throws on it instead of
    // replacing it, so callers must expect an exception for text that is not UTF-8.
    entry.value = "\xff";
    EXPECT_THROW(toJsonText({ entry }), nlohmann::json::exception);
}

TEST(TelegramTransportRecord, ReadsWholeListsOrNothing)
{
    const std::string good = R"({"name":"a","desc":"","type":"int","value":"1"})";
    struct Case {
        const char* text;
        const char* error; // empty when the list is read
    } cases[] = {
        { "[]", "" },
        { R"([{"name":"a","desc":"","type":"int","value":"1","extra":3}])", "" },
        { R"([{"name":"a","desc":"","type":"int","value":"1"},{"name":"b","type":"int","value":"2"}])",
            "key 'desc' not found" },
        { R"([{"name":"a","desc":"","type":"int","value":1}])", "type must be string, but is number" },
        { R"({"name":"a","desc":"","type":"int","value":"1"})", "type must be array, but is object" },
        { R"([3])", "cannot use at() with number" },
        { "not json", "parse error" },
        { "", "parse error" },
    };
    // The list starts with two entries, the first named, so a failed parse that cleared or partly
    // filled it would show. The case lacking desc fails only at its second element, after a good
    // first one.
    for (const Case& c : cases) {
        std::vector<Entry> list(2);
        list[0].name = "kept";
        if (*c.error == 0) {
            EXPECT_NO_THROW(parseList(c.text, list)) << c.text;
            continue;
        }
        try {
            parseList(c.text, list);
            ADD_FAILURE() << "read: " << c.text;
        } catch (const nlohmann::json::exception& error) {
            // Only a part of the message is compared, since the library puts its own prefix with
            // an error number before it.
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
        ASSERT_EQ(list.size(), 2u) << c.text;
        EXPECT_EQ(list[0].name, "kept");
    }
    // Success is checked from an empty list: the same object twice gives two entries, so equal
    // names are not merged.
    std::vector<Entry> list;
    parseList("[" + good + "," + good + "]", list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].type, "int");
}

TEST(TelegramTransportRecord, WritesCollectedSensorData)
{
    // The two arrays pair up by position, 21.5 with temperature and 40 with humidity, so their
    // order must survive. Readings and time are written as strings, not numbers.
    JsonHttpdDataCollectSensors::Datum datum;
    datum.desc = { "temperature", "humidity" };
    datum.value = { "21.5", "40" };
    datum.epochTime = "1700000000";
    JsonHttpdDataCollectSensors::JsonHttpdDataCollectSensorElement element;
    element.sensorName = "BME280";
    element.data = { datum };
    EXPECT_EQ(nlohmann::json(
                  std::vector<JsonHttpdDataCollectSensors::JsonHttpdDataCollectSensorElement> { element })
                  .dump(),
        R"([{"data":[{"desc":["temperature","humidity"],"epochTime":"1700000000","value":["21.5","40"]}],"sensorName":"BME280"}])");
}

namespace {

JsonHttpd::JsonHttpdButton button(const std::string& type, int group, int id, std::vector<std::string> value)
{
    JsonHttpd::JsonHttpdButton b;
    b.type = type;
    b.group = group;
    b.id = id;
    // The received buttons below carry an empty text, so this x shows whether a merge overwrote
    // the label.
    b.text = "x";
    b.value = std::move(value);
    return b;
}

} // namespace

// A received button changes the current one only if type, group and id all match and its values
// fit that type. TRUE is accepted and kept in its own case, while the type Button does not match
// button. An alarm is taken whole or not at all: with up in place of on, even its valid 08:30 is
// dropped.
TEST(MergeInteractiveButtons, TakesOnlyWhatTheCurrentButtonAccepts)
{
    struct Case {
        const char* received;
        std::vector<std::string> relay; // relay 1 afterwards
        std::vector<std::string> alarm; // the alarm afterwards
    } cases[] = {
        { R"([{"group":0,"id":0,"text":"","type":"button","value":["TRUE"]}])", { "TRUE" },
            { "false", "off", "07:00" } },
        { R"([{"group":0,"id":0,"text":"","type":"button","value":["maybe"]}])", { "false" },
            { "false", "off", "07:00" } },
        { R"([{"group":0,"id":0,"text":"","type":"button","value":["true","true"]}])", { "false" },
            { "false", "off", "07:00" } },
        { R"([{"group":0,"id":0,"text":"","type":"Button","value":["true"]}])", { "false" },
            { "false", "off", "07:00" } },
        { R"([{"group":1,"id":0,"text":"","type":"button","value":["true"]}])", { "false" },
            { "false", "off", "07:00" } },
        { R"([{"group":2,"id":5,"text":"","type":"alarm","value":["true","on","08:30"]}])", { "false" },
            { "true", "on", "08:30" } },
        { R"([{"group":2,"id":5,"text":"","type":"alarm","value":["true","on","0008:30:00"]}])", { "false" },
            { "false", "off", "07:00" } },
        { R"([{"group":2,"id":5,"text":"","type":"alarm","value":["true","up","08:30"]}])", { "false" },
            { "false", "off", "07:00" } },
        { R"([{"group":9,"id":9,"text":"","type":"button","value":["true"]}])", { "false" },
            { "false", "off", "07:00" } },
    };
    for (const Case& c : cases) {
        // Built anew for each case, so a value accepted in one cannot carry over into the next.
        std::vector<JsonHttpd::JsonHttpdButton> current
            = { button("button", 0, 0, { "false" }), button("alarm", 2, 5, { "false", "off", "07:00" }) };
        TelegramUpdater::mergeInteractiveButtons(c.received, current);
        // The size also covers the received button 9/9, which matches nothing and must not be
        // appended.
        ASSERT_EQ(current.size(), 2u) << c.received;
        EXPECT_EQ(current[0].value, c.relay) << c.received;
        EXPECT_EQ(current[1].value, c.alarm) << c.received;
        EXPECT_EQ(current[0].text, "x");
    }
    std::vector<JsonHttpd::JsonHttpdButton> current = { button("button", 0, 0, { "false" }) };
    // An object in place of the array throws, unlike an unfit button, which is passed over
    // quietly; the current value stays as it was.
    EXPECT_ANY_THROW(TelegramUpdater::mergeInteractiveButtons("{\"group\":0}", current));
    EXPECT_EQ(current[0].value, std::vector<std::string> { "false" });
}

TEST(SecretsForTheLog, AreMasked)
{
    // An empty secret stays empty, so the log still tells a missing one from one that is set; the
    // fixed three stars do not give away the length.
    EXPECT_EQ(TelegramUpdater::masked(""), "");
    EXPECT_EQ(TelegramUpdater::masked("secret"), "***");
    // returnCodeName can carry a token, so its value is masked while the numeric code stays
    // readable.
    EXPECT_EQ(TelegramUpdater::replyForLog(R"({"returnCode":1,"returnCodeName":"bt-token"})"),
        R"({"returnCode":1,"returnCodeName":"***"})");
    // A line break becomes a backslash and an n, which keeps the logged text on one line.
    EXPECT_EQ(TelegramUpdater::forLog("a\nb"), "a\\nb");
    // 600 characters come out as 515, so long text is shortened, and a change of the limit has to
    // be made here too.
    EXPECT_EQ(TelegramUpdater::forLog(std::string(600, 'x')).size(), 515u);
}
