/*
 * Takes a message of ten text fields plus a list of five-field arguments through rendering, strict
 * parsing and rendering again. Parsing gives 0 on success, -1 for text that is not complete JSON,
 * and -2 when a field is missing or of the wrong kind; with -2 the fitting fields are still
 * stored. Both addArgument and parse extend the same list, so a reused message needs
 * clearArguments before it can start from an empty one.
 */
#include "records/JsonFunctionMessage.h"

#include <gtest/gtest.h>

namespace {

// Has no braces, so a test can append further members before message() wraps the whole in an
// object.
const char* kTenFields
    = R"("functionName":"f","timestamp":"t","sourceID":"s","protocolID":"p","signature":"g",)"
      R"("sessionID":"e","priority":"1","desID":"d","messageID":"m","functionID":"0x3FF")";

std::string message(const std::string& members)
{
    return "{" + members + "}";
}

} // namespace

TEST(JsonFunctionMessage, NewMessageRendersEmptyFieldsAndNull)
{
    JsonFunctionMessage m;
    std::string out;
    // A message without arguments renders the list as null, not as an empty array.
    EXPECT_EQ(m.toJson(out), 0);
    EXPECT_EQ(out,
        R"({ "functionName": "", "timestamp": "", "sourceID": "", "protocolID": "", "signature": "", )"
        R"("sessionID": "", "priority": "", "desID": "", "messageID": "", "functionID": "", )"
        R"("functionArgument": null })");
}

TEST(JsonFunctionMessage, ArgumentsAreWrittenInAdditionOrder)
{
    JsonFunctionMessage m;
    m.setFunctionID("0x01");
    // The parameters run in the order id, name, encode type, encryption type, value, which is also
    // the order of the rendered keys.
    m.addArgument("id1", "name1", "enc1", "cry1", "val1");
    m.addArgument("id2", "name2", "enc2", "cry2", "a/b");
    std::string out;
    m.toJson(out);
    // The slash of "a/b" is written as "\/" and must come back as a plain slash when the text is
    // parsed below.
    EXPECT_EQ(out,
        R"({ "functionName": "", "timestamp": "", "sourceID": "", "protocolID": "", "signature": "", )"
        R"("sessionID": "", "priority": "", "desID": "", "messageID": "", "functionID": "0x01", )"
        R"("functionArgument": [ { "argumentID": "id1", "argumentName": "name1", "argumentEncodeType": "enc1", )"
        R"("argumentEncryptionType": "cry1", "argumentValue": "val1" }, { "argumentID": "id2", )"
        R"("argumentName": "name2", "argumentEncodeType": "enc2", "argumentEncryptionType": "cry2", )"
        R"("argumentValue": "a\/b" } ] })");

    JsonFunctionMessage back;
    EXPECT_EQ(back.parse(out), 0);
    auto arguments = back.getArguments();
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0]->getArgumentEncodeType(), "enc1");
    EXPECT_EQ(arguments[0]->getArgumentEncryptionType(), "cry1");
    // The "keep" markers show whether getArgument wrote to its output parameters. Its index counts
    // from 0, so 1 selects "id2".
    std::string id = "keep", value = "keep";
    back.getArgument(1, id, value);
    EXPECT_EQ(id, "id2");
    EXPECT_EQ(value, "a/b");
    std::string again;
    back.toJson(again);
    EXPECT_EQ(again, out);

    id = value = "keep";
    // With two arguments, index 2 is one past the end: both outputs keep their old content, so a
    // caller has to preset them to notice.
    back.getArgument(2, id, value);
    EXPECT_EQ(id, "keep");
    EXPECT_EQ(value, "keep");

    back.clearArguments();
    back.toJson(out);
    EXPECT_NE(out.find(R"("functionArgument": null })"), std::string::npos) << out;
}

TEST(JsonFunctionMessage, ParseCountsTheTenTextFields)
{
    struct Case {
        std::string json;
        int rc;
        const char* priority;
        const char* timestamp;
        const char* session;
    };
    // A null counts as a present text, so the result is 0 although the old session stays. A number
    // or an absent key leaves nine of ten fields and gives -2.
    const Case cases[] = {
        { message(kTenFields), 0, "1", "t", "e" },
        { message(R"("functionName":"f","timestamp":"t","sourceID":"s","protocolID":"p","signature":"g",)"
                  R"("sessionID":"e","desID":"d","messageID":"m","functionID":"0x3FF")"),
            -2, "old", "t", "e" },
        { message(R"("functionName":"f","timestamp":"t","sourceID":"s","protocolID":"p","signature":"g",)"
                  R"("sessionID":null,"priority":"1","desID":"d","messageID":"m","functionID":"0x3FF")"),
            0, "1", "t", "old" },
        { message(R"("functionName":"f","timestamp":5,"sourceID":"s","protocolID":"p","signature":"g",)"
                  R"("sessionID":"e","priority":"1","desID":"d","messageID":"m","functionID":"0x3FF")"),
            -2, "1", "old", "e" },
        { "", -1, "old", "old", "old" },
        { "{\"priority\":", -1, "old", "old", "old" },
        { "[]", -2, "old", "old", "old" },
    };
    for (const auto& c : cases) {
        JsonFunctionMessage m;
        // Preset values reveal which fields the parser left alone.
        m.setPriority("old");
        m.setTimestamp("old");
        m.setSessionID("old");
        EXPECT_EQ(m.parse(c.json), c.rc) << c.json;
        EXPECT_EQ(m.getPriority(), c.priority) << c.json;
        EXPECT_EQ(m.getTimestamp(), c.timestamp) << c.json;
        EXPECT_EQ(m.getSessionID(), c.session) << c.json;
    }
}

TEST(JsonFunctionMessage, ParseAppendsObjectArguments)
{
    JsonFunctionMessage m;
    // Of the six list elements three are objects; the string, the number and the null are skipped
    // without affecting the result.
    std::string text = message(std::string(kTenFields)
        + R"(,"functionArgument":[{"argumentID":"1","argumentValue":"v"},"skip",{},5,null,)"
          R"({"argumentID":"2","argumentName":"n","argumentEncodeType":"e","argumentEncryptionType":"c",)"
          R"("argumentValue":"w"}])");
    EXPECT_EQ(m.parse(text), 0);
    auto arguments = m.getArguments();
    ASSERT_EQ(arguments.size(), 3u);
    EXPECT_EQ(arguments[0]->getArgumentValue(), "v");
    // The empty object still becomes an argument, with empty fields, so list length does not prove
    // that the arguments are complete.
    EXPECT_EQ(arguments[1]->getArgumentID(), "");
    EXPECT_EQ(arguments[1]->getArgumentValue(), "");
    EXPECT_EQ(arguments[2]->getArgumentName(), "n");

    // Arguments of a second text are appended; a missing field does not stop them.
    std::string partial = R"({"functionArgument":[{"argumentID":"3"}]})";
    // Nothing clears the list between parses: three arguments plus one make four, even though the
    // ten missing fields give -2.
    EXPECT_EQ(m.parse(partial), -2);
    EXPECT_EQ(m.getArguments().size(), 4u);

    // Any other kind of list is ignored.
    EXPECT_EQ(m.parse(message(std::string(kTenFields) + R"(,"functionArgument":{"argumentID":"4"})")), 0);
    EXPECT_EQ(m.getArguments().size(), 4u);
}

TEST(JsonFunctionArgument, StrictOverFiveTexts)
{
    JsonFunctionArgument a;
    EXPECT_EQ(a.parse(R"({"argumentID":"1","argumentName":"n","argumentEncodeType":"e",)"
                      R"("argumentEncryptionType":null,"argumentValue":"v"})"),
        0);
    // The ID is stored again, but 7 is not text, so the value "v" from the first parse survives.
    // The rendering at the end shows that neither failure erased earlier fields.
    EXPECT_EQ(a.parse(R"({"argumentID":"1","argumentValue":7})"), -2);
    EXPECT_EQ(a.getArgumentValue(), "v");
    EXPECT_EQ(a.parse("oops"), -1);
    std::string out;
    a.toJson(out);
    EXPECT_EQ(out,
        R"({ "argumentID": "1", "argumentName": "n", "argumentEncodeType": "e", )"
        R"("argumentEncryptionType": "", "argumentValue": "v" })");
}
