/*
 * Checks how the controller answers XML requests about widget parameters and keeps their values in
 * bus items. The fixture writes the capability document and one stored value before any controller
 * exists, because constructing the controller is what fills in the defaults. The tests then hand
 * it request texts and compare the returned code, the answer, the items and the signals in the bus
 * journal. The last two tests need no bus: one has a controller without a client, the other only
 * the lookup of the message type.
 */
#include "transport/device/VeskController.h"

#include "central/GpioInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "common/veskEncry.h"
#include "support/BusClientTest.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

namespace {

// Each widget covers another way to a default: 0x01 and 0x0a get one from their component type,
// 0x03 has a type without a default, and 0x04 brings its own value, "hello".
const char* kCapabilities
    = "<?xml version=\"1.0\"?><VESK_PROTOCOL><VESK Version=\"1.0\" Group=\"1\">"
      "<VESK_Message MessageID=\"c\" MessageType=\"0x5003\" MessageName=\"N.A\">"
      "<VESK_Properties DesID=\"d\" NodeID=\"n\"/><VESK_Params>"
      "<VESK_Param ParamID=\"0x01\" UIName=\"Relay\" UIComponentType=\"0x02\" ParamValue=\"\"/>"
      "<VESK_Param ParamID=\"0x0a\" UIName=\"Date\" UIComponentType=\"0x30\" ParamValue=\"\"/>"
      "<VESK_Param ParamID=\"0x03\" UIName=\"Odd\" UIComponentType=\"0x99\" ParamValue=\"\"/>"
      "<VESK_Param ParamID=\"0x04\" UIName=\"Note\" UIComponentType=\"0x04\" ParamValue=\"hello\"/>"
      "</VESK_Params></VESK_Message></VESK></VESK_PROTOCOL>";

// The request goes from "node" to "hub", so a correct answer has these two swapped.
std::string request(const std::string& type, const std::string& body)
{
    return "<VESK_PROTOCOL><VESK Version=\"1.0\" Group=\"1\"><VESK_Message MessageID=\"m7\" MessageType=\""
        + type
        + "\" MessageName=\"N.A\"><VESK_Properties DesID=\"hub\" DesType=\"1\" SourceID=\"node\" "
          "SourceType=\"2\"/>"
        + body + "</VESK_Message></VESK></VESK_PROTOCOL>";
}

// The value is written as the text of the element, so an empty string makes a parameter without a
// value.
std::string setRequest(std::initializer_list<std::pair<const char*, const char*>> params)
{
    std::string body = "<VESK_Params>";
    for (const auto& p : params)
        body += std::string("<VESK_Param ParamID=\"") + p.first + "\">" + p.second + "</VESK_Param>";
    return request("0x5001", body + "</VESK_Params>");
}

// Only whole lines match, so "signal 503" does not count a longer entry that contains it.
size_t count(const std::vector<std::string>& journal, const std::string& entry)
{
    size_t n = 0;
    for (const std::string& line : journal)
        n += line == entry;
    return n;
}

} // namespace

class ControllerOnBusTest : public BusClientTest {
protected:
    void SetUp() override
    {
        // The base class has to run first, since the client used below belongs to it.
        BusClientTest::SetUp();
        root.writeFile("/opt/vesk/config/deviceCapabilities", veskEncry::base64Encode(kCapabilities) + "\n");
        // Number 4 lands in item 904, with a value other than the "hello" of the capabilities, so
        // the tests can tell which of the two won.
        client.getGpioInfoStore()->setParamItem(4, "0x04", "stored");
    }

    TestRoot root;
};

TEST_F(ControllerOnBusTest, StartStoresDefaultsOnceAndKeepsStoredValues)
{
    VeskController controller(&client);
    EXPECT_EQ("0x01", itemKey(901));
    EXPECT_EQ("false", itemValue(901));
    // Lower-case hex is the same number: 0x0a is item 910, never item 900.
    EXPECT_EQ("0x0a", itemKey(910));
    EXPECT_EQ("00:00:00", itemValue(910));
    // Reading "0x0a" as decimal digits would stop early and give 0, which is item 900.
    EXPECT_EQ("", itemKey(900));
    // No default for an unknown type: nothing stored.
    EXPECT_EQ("", itemKey(903));
    EXPECT_EQ("stored", itemValue(904));
}

TEST_F(ControllerOnBusTest, GetReportsEveryParameterAndRaisesTheSignalOnce)
{
    VeskController controller(&client);
    // The item changes after the controller was built, so the answer is right only if the value is
    // read from the bus at the time of the request.
    client.setItem(901, "0x01", "true"); // written by another program meanwhile
    std::string answer;
    EXPECT_EQ(
        VeskController::kHandled, controller.handleMessage(request("0x5002", "<VESK_Params/>"), answer));
    EXPECT_NE(std::string::npos, answer.find("MessageID=\"m7\""));
    EXPECT_NE(std::string::npos, answer.find("MessageType=\"0x5012\""));
    EXPECT_NE(std::string::npos,
        answer.find("<VESK_Properties DesID=\"node\" DesType=\"2\" SourceID=\"hub\" SourceType=\"1\"/>"));
    // The parameters follow the order of the capabilities. 0x03 is left out because nothing is
    // stored for it.
    EXPECT_NE(std::string::npos,
        answer.find("<VESK_Params><VESK_Param ParamID=\"0x01\">true</VESK_Param>"
                    "<VESK_Param ParamID=\"0x0a\">00:00:00</VESK_Param>"
                    "<VESK_Param ParamID=\"0x04\">stored</VESK_Param></VESK_Params>"))
        << answer;
    // The signal may reach the journal after the call returns, so it is awaited before it is
    // counted.
    ASSERT_TRUE(bus->waitForJournal("signal 503"));
    EXPECT_EQ(1u, count(bus->journal(), "signal 503"));
}

TEST_F(ControllerOnBusTest, SetStoresValuesByBareOrPrefixedIdInEitherCase)
{
    VeskController controller(&client);
    std::string answer;
    // "1" must find the widget 0x01 and "0x0A" the widget 0x0a. The key stored in item 910 keeps
    // the spelling of the capabilities and not that of the request.
    EXPECT_EQ(VeskController::kHandled,
        controller.handleMessage(setRequest({ { "1", "true" }, { "0x0A", "12:00:00" } }), answer));
    EXPECT_EQ("true", itemValue(901));
    EXPECT_EQ("12:00:00", itemValue(910));
    EXPECT_EQ("0x0a", itemKey(910));
    EXPECT_NE(std::string::npos, answer.find("MessageType=\"0x5011\""));
    EXPECT_NE(std::string::npos, answer.find("<VESK_Response ResponseCode=\"0x01\""));
    EXPECT_NE(std::string::npos, answer.find("DesID=\"node\""));
    EXPECT_EQ(0u, count(bus->journal(), "signal 503"));
}

TEST_F(ControllerOnBusTest, RefusedSetChangesNothingAndIsAnsweredAsFailure)
{
    VeskController controller(&client);
    // The first two requests start with a valid change of 0x01. As item 901 stays "false", the
    // whole request must be checked before the first value is stored.
    const std::vector<std::string> refused = {
        setRequest({ { "1", "true" }, { "7", "x" } }), // unknown widget
        setRequest({ { "1", "true" }, { "0x04", "" } }), // no value
        setRequest({ { "zz", "true" } }), // not an id
        request("0x5001", "<VESK_Params><VESK_Param ParamID=\"0x01\">true</VESK_Param>"), // truncated
    };
    for (const std::string& text : refused) {
        std::string answer;
        EXPECT_EQ(VeskController::kRejected, controller.handleMessage(text, answer)) << text;
        EXPECT_NE(std::string::npos, answer.find("ResponseCode=\"0x02\"")) << answer;
        EXPECT_EQ("false", itemValue(901));
        EXPECT_EQ("stored", itemValue(904));
    }
}

TEST_F(ControllerOnBusTest, OnlyExactKnownTypesAreAnswered)
{
    VeskController controller(&client);
    // These are an unhandled type, a prefix of a known one, one without 0x, one with a digit too
    // many, a document without a type and an unclosed attribute. Unlike a refused set, they leave
    // the answer string as it was.
    for (const std::string& text : { request("0x5003", ""), request("0x5", ""), request("5001", ""),
             request("0x50011", ""), std::string("<VESK_PROTOCOL/>"), std::string("MessageType=\"0x5001") }) {
        std::string answer = "untouched";
        EXPECT_EQ(VeskController::kRejected, controller.handleMessage(text, answer)) << text;
        EXPECT_EQ("untouched", answer);
    }
    EXPECT_EQ("false", itemValue(901));
    EXPECT_EQ(0u, count(bus->journal(), "signal 503"));
}

TEST_F(ControllerOnBusTest, HubMessagesCarryTheIdsOfNodeAndDevice)
{
    client.getRestfulInfoStore()->setNodeId("node-9", "x");
    client.getRestfulInfoStore()->setDeviceId("dev-3");
    VeskController controller(&client);
    // The code is the decimal 5003, which is written as "0x5003" in the message. The hex literal
    // 0x5003 is the number 20483 and gives an empty document.
    EXPECT_EQ("", controller.setParamsToCloud(0x5003, { { "0x01", "true" } }));
    // The parameter with an empty value is left out of the document, so only 0x01 appears in it.
    std::string doc = controller.setParamsToCloud(5003, { { "0x02", "" }, { "0x01", "true" } });
    EXPECT_NE(std::string::npos,
        doc.find("MessageID=\"toString5003\" MessageName=\"N.A\" MessageType=\"0x5003\"><VESK_Properties "
                 "DesID=\"node-9\" DesType=\"2\" SourceID=\"dev-3\" SourceType=\"1\"/><VESK_Params>"
                 "<VESK_Param ParamID=\"0x01\">true</VESK_Param></VESK_Params>"))
        << doc;
    // An empty map is not an error: it still gives a message, with an empty parameter list.
    EXPECT_NE(std::string::npos, controller.setParamsToCloud(5003, {}).find("<VESK_Params/>"));
    std::string ask = controller.getParamsFromCloud(5004);
    EXPECT_NE(std::string::npos, ask.find("NodeControllerID=\"ZPC#01\" NodeID=\"node-9\""));
    EXPECT_NE(std::string::npos, ask.find("<VESK_Param ParamID=\"0x01\"/><VESK_Param ParamID=\"0x02\"/>"));
    EXPECT_EQ("", controller.getParamsFromCloud(0x5004));
}

TEST(ControllerWithoutDevice, AnswersNothing)
{
    TestRoot root;
    VeskController controller;
    std::string answer;
    // The request is valid, so the refusal comes from the missing client alone, and the answer
    // stays empty.
    EXPECT_EQ(VeskController::kNoDevice, controller.handleMessage(request("0x5002", ""), answer));
    EXPECT_EQ("", answer);
    EXPECT_EQ("", controller.setParamsToCloud(5003, { { "0x01", "1" } }));
}

TEST(ControllerMessageType, FirstAttributeInRawText)
{
    // The lookup works on the raw text: the first attribute wins, even inside a comment. "Type"
    // alone does not match, a value without its closing quote gives an empty string, and no
    // attribute at all gives "unknow".
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "<a MessageType=\"0x5002\"/><b MessageType=\"0x5001\"/>", "0x5002" },
        { "<!-- MessageType=\"0x5001\" -->", "0x5001" },
        { "<a Type=\"0x5001\"/>", "unknow" },
        { "<a MessageType=\"0x50", "" },
        { "", "unknow" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, VeskController::getMessageType(c.first)) << c.first;
}
