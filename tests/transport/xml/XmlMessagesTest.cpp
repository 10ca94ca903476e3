/*
 * Checks the XML message classes by building messages to text, comparing that text with exact
 * expected strings, and parsing texts back into objects. The helpers carry the work: wrap puts a
 * body inside the common envelope, listOf makes a parameter list, and build serialises a message.
 * One table-driven test sends five message classes through build, compare, parse and check. The
 * other tests start from defaults or from handwritten XML and pin what is kept, overwritten,
 * skipped or refused.
 */
#include "transport/xml/Xml5001.h"
#include "transport/xml/Xml5002.h"
#include "transport/xml/Xml5003.h"
#include "transport/xml/Xml5004.h"
#include "transport/xml/Xml5011.h"
#include "transport/xml/Xml5012.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Golden texts are compared byte for byte, so even the blank before the closing question mark
// counts.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>";
const std::string kRoot
    = "<VESK_PROTOCOL targetNamespace=\"http://www.vesk.example/schemas/protocols/vesk\">";

// The attributes go in as ready-made text, so callers spell them in the order the serialiser
// writes them: MessageID, MessageName, MessageType.
std::string wrap(const std::string& messageAttrs, const std::string& body)
{
    return kDecl + kRoot + "<VESK Group=\"1\" Version=\"1.0\"><VESK_Message " + messageAttrs + ">" + body
        + "</VESK_Message></VESK></VESK_PROTOCOL>";
}

// The list and its entries come from new. Callers hand the pointer straight to setParamList and
// keep no copy.
VeskParamList* listOf(std::initializer_list<std::pair<const char*, const char*>> params)
{
    auto* list = new VeskParamList();
    for (const auto& p : params)
        list->push(new VeskParam(p.first, p.second));
    return list;
}

// Uses EXPECT because the ASSERT macros return without a value and so only compile in void
// functions. After a failure the caller still gets whatever text is in out.
std::string build(xmlBase& message)
{
    std::string out;
    EXPECT_EQ(0, message.createDocument(out));
    return out;
}

// Must match the values in setProps: a change to one without the other breaks the goldens that use
// both.
const char* kProps = "<VESK_Properties DesID=\"d1\" DesType=\"2\" SourceID=\"s1\" SourceType=\"1\"/>";

// A template, so each message is passed as its own class and only needs to offer these four
// setters.
template <typename M> void setProps(M& m)
{
    m.setDesID("d1");
    m.setDesType("2");
    m.setSourceID("s1");
    m.setSourceType("1");
}

} // namespace

TEST(XmlBase, FreshMessageWritesDefaults)
{
    Xml5011 m;
    // No setter has run, so this pins the constructor defaults: N.A for names and properties, and
    // a response of 0x01 with its standard message.
    EXPECT_EQ(wrap("MessageID=\"N.A\" MessageName=\"N.A\" MessageType=\"0x5011\"",
                  "<VESK_Properties DesID=\"N.A\" DesType=\"N.A\" SourceID=\"N.A\" SourceType=\"N.A\"/>"
                  "<VESK_Response ResponseCode=\"0x01\" ResponseMessage=\"common message\"/>"),
        build(m));
}

TEST(XmlBase, OnlyTheDeclarationsEncodingIsReplaced)
{
    Xml5012 m;
    // The value is itself the name of an encoding. A replacement over the whole text would alter
    // it along with the declaration, and the second check below would fail.
    m.setParamList(listOf({ { "0x01", "UTF-16" } }));
    std::string text = build(m);
    EXPECT_EQ(0u, text.find(kDecl));
    EXPECT_NE(std::string::npos, text.find(">UTF-16</VESK_Param>"));
}

// Every message code builds and parses back to the same values.
TEST(XmlMessages, GoldenTextsAndRoundTrips)
{
    // Holds a factory instead of a finished message, because a vector's initializer list copies
    // its elements and a unique_ptr cannot be copied.
    struct Case {
        std::function<std::unique_ptr<xmlBase>()> make;
        std::string golden;
        std::function<void(xmlBase&)> check;
    };
    const std::vector<Case> cases = {
        { [] {
             auto m = std::make_unique<Xml5001>();
             m->setMessageID("7");
             setProps(*m);
             // A 5001 writes what it received; give it a list by parsing one.
             return m;
         },
            wrap("MessageID=\"7\" MessageName=\"N.A\" MessageType=\"0x5001\"",
                std::string(kProps) + "<VESK_Params/>"),
            [](xmlBase& x) {
                auto& m = static_cast<Xml5001&>(x);
                EXPECT_EQ("7", m.getMessageID());
                EXPECT_EQ("d1", m.getDesID());
                EXPECT_EQ("1", m.getSourceType());
                // An empty VESK_Params element still yields a list: the pointer is set and the
                // size is 0. A null pointer would mean that no such block was read.
                ASSERT_NE(nullptr, m.getParamList());
                EXPECT_EQ(0u, m.getParamList()->size());
            } },
        { [] {
             auto m = std::make_unique<Xml5003>();
             m->setMessageID("8");
             setProps(*m);
             // Of these four entries two reach the text: 0x02 is dropped for its empty value and
             // the third for its empty id. So the check finds size 2, with 0x0A at index 1. Its
             // value also proves that & and < are escaped on writing and restored on reading.
             m->setParamList(listOf({ { "0x01", "1" }, { "0x02", "" }, { "", "x" }, { "0x0A", "a&b<c" } }));
             return m;
         },
            wrap("MessageID=\"8\" MessageName=\"N.A\" MessageType=\"0x5003\"",
                std::string(kProps)
                    + "<VESK_Params><VESK_Param ParamID=\"0x01\">1</VESK_Param>"
                      "<VESK_Param ParamID=\"0x0A\">a&amp;b&lt;c</VESK_Param></VESK_Params>"),
            [](xmlBase& x) {
                auto& m = static_cast<Xml5003&>(x);
                EXPECT_EQ("8", m.getMessageID());
                EXPECT_EQ("s1", m.getSourceID());
                ASSERT_NE(nullptr, m.getParamList());
                ASSERT_EQ(2u, m.getParamList()->size());
                EXPECT_EQ("0x0A", m.getParamList()->list[1]->getParamID());
                // The second constructor argument of VeskParam, the value, is read back through
                // getUIName.
                EXPECT_EQ("a&b<c", m.getParamList()->list[1]->getUIName());
            } },
        { [] {
             auto m = std::make_unique<Xml5004>();
             m->setMessageID("toString5004");
             m->setDesID("n");
             // NodeID is left unset, so the golden shows N.A for it, next to the controller id
             // given here.
             m->setNodeControllerID("ZPC#01");
             m->setParamIds(new std::vector<std::string> { "0x01", "0x02" });
             return m;
         },
            wrap("MessageID=\"toString5004\" MessageName=\"N.A\" MessageType=\"0x5004\"",
                "<VESK_Properties DesID=\"n\" DesType=\"N.A\" NodeControllerID=\"ZPC#01\" NodeID=\"N.A\" "
                "SourceID=\"N.A\" SourceType=\"N.A\"/><VESK_Params><VESK_Param ParamID=\"0x01\"/>"
                "<VESK_Param ParamID=\"0x02\"/></VESK_Params>"),
            [](xmlBase& x) {
                // Looks only at the properties; the two parameter ids are covered by the golden
                // text alone.
                auto& m = static_cast<Xml5004&>(x);
                EXPECT_EQ("n", m.getDesID());
                EXPECT_EQ("N.A", m.getNodeID());
                EXPECT_EQ("ZPC#01", m.getNodeControllerID());
            } },
        { [] {
             auto m = std::make_unique<Xml5011>();
             m->setMessageID("9");
             setProps(*m);
             // The three strings are the parameter id, its response code and its value; the last
             // becomes the text of the ParamResponse element.
             m->addParamResponse({ "0x01", "0x00", "on" });
             return m;
         },
            wrap("MessageID=\"9\" MessageName=\"N.A\" MessageType=\"0x5011\"",
                std::string(kProps)
                    + "<VESK_Response ResponseCode=\"0x01\" ResponseMessage=\"common message\">"
                      "<ParamResponse ParamID=\"0x01\" ParamResponseCode=\"0x00\">on</ParamResponse>"
                      "</VESK_Response>"),
            [](xmlBase& x) {
                auto& m = static_cast<Xml5011&>(x);
                EXPECT_EQ("d1", m.getDesID());
                ASSERT_EQ(1u, m.getParamResponses().size());
                EXPECT_EQ("0x00", m.getParamResponses()[0].paramResponseCode);
                EXPECT_EQ("on", m.getParamResponses()[0].value);
            } },
        { [] {
             auto m = std::make_unique<Xml5012>();
             m->setMessageID("10");
             setProps(*m);
             // 0x02 has an empty value, so the golden holds 0x01 alone.
             m->setParamList(listOf({ { "0x01", "1" }, { "0x02", "" } }));
             return m;
         },
            wrap("MessageID=\"10\" MessageName=\"NODE_TO_DEVICE_GET_PARAM_RESPONSE\" MessageType=\"0x5012\"",
                std::string(kProps)
                    + "<VESK_Response ResponseCode=\"0x01\" ResponseMessage=\"common message\"/>"
                      "<VESK_Params><VESK_Param ParamID=\"0x01\">1</VESK_Param></VESK_Params>"),
            [](xmlBase& x) {
                auto& m = static_cast<Xml5012&>(x);
                // Nothing set this name, so it comes from the defaults of Xml5012, unlike the N.A
                // of the other classes in the table.
                EXPECT_EQ("NODE_TO_DEVICE_GET_PARAM_RESPONSE", m.getMessageName());
                EXPECT_EQ("2", m.getDesType());
            } },
    };
    // The golden comparison does not stop the loop on a mismatch, so the same text is still parsed
    // and checked.
    for (const Case& c : cases) {
        std::unique_ptr<xmlBase> sent = c.make();
        std::string text = build(*sent);
        EXPECT_EQ(c.golden, text);
        // Parse into a fresh object of the same class whose values are defaults.
        std::unique_ptr<xmlBase> fresh;
        // The last branch takes everything not named before it. A new class in the table needs its
        // own branch, or its text is parsed by an Xml5012 and the static_cast in its check becomes
        // invalid.
        if (dynamic_cast<Xml5001*>(sent.get()))
            fresh = std::make_unique<Xml5001>();
        else if (dynamic_cast<Xml5003*>(sent.get()))
            fresh = std::make_unique<Xml5003>();
        else if (dynamic_cast<Xml5004*>(sent.get()))
            fresh = std::make_unique<Xml5004>();
        else if (dynamic_cast<Xml5011*>(sent.get()))
            fresh = std::make_unique<Xml5011>();
        else
            fresh = std::make_unique<Xml5012>();
        // A failure here ends the whole test, so later cases do not run; the text is printed to
        // show which case it was.
        ASSERT_EQ(0, fresh->parseFromMemory(text)) << text;
        EXPECT_EQ(sent->getMessageType(), fresh->getMessageType());
        // An ASSERT inside a check leaves only that lambda, and the loop goes on with the next
        // case.
        c.check(*fresh);
    }
}

TEST(XmlMessages, SetRequestRoundTripWithParameters)
{
    // Three children go in and two come out: the element called Other is passed over although it
    // has a ParamID.
    const std::string text = wrap("MessageID=\"5\" MessageName=\"N.A\" MessageType=\"0x5001\"",
        std::string(kProps)
            + "<VESK_Params><VESK_Param ParamID=\"0x01\">1</VESK_Param>"
              "<Other ParamID=\"0x09\">x</Other><VESK_Param ParamID=\"0x02\"/></VESK_Params>");
    Xml5001 in;
    ASSERT_EQ(0, in.parseFromMemory(text));
    ASSERT_EQ(2u, in.getParamList()->size());
    // An element without content is kept with an empty value, not dropped.
    EXPECT_EQ("", in.getParamList()->list[1]->getUIName());
    // Written back, every received parameter travels, the empty value too.
    EXPECT_EQ(wrap("MessageID=\"5\" MessageName=\"N.A\" MessageType=\"0x5001\"",
                  std::string(kProps)
                      + "<VESK_Params><VESK_Param ParamID=\"0x01\">1</VESK_Param>"
                        "<VESK_Param ParamID=\"0x02\"></VESK_Param></VESK_Params>"),
        build(in));
}

TEST(XmlMessages, GetRequestReadsIdsUnderAnyNameAndDropsEmptyOnes)
{
    Xml5002 in;
    ASSERT_EQ(0,
        in.parseFromMemory(wrap("MessageType=\"0x5002\"",
            "<VESK_Params><VESK_Param ParamID=\"0x01\"/><X ParamID=\"0x02\"/>"
            "<VESK_Param ParamID=\"\"/><VESK_Param/></VESK_Params>")));
    // Four children give two ids: X counts in spite of its name, while an empty and an absent
    // ParamID are both left out.
    EXPECT_EQ((std::vector<std::string> { "0x01", "0x02" }), in.getParamIds());
    std::string out = build(in);
    // On writing, the id that came from X gets the regular element name.
    EXPECT_NE(std::string::npos,
        out.find("<VESK_Params><VESK_Param ParamID=\"0x01\"/><VESK_Param ParamID=\"0x02\"/></VESK_Params>"));
}

TEST(XmlMessages, ResponseEntriesAndPropertyRules)
{
    Xml5011 answer;
    ASSERT_EQ(0,
        answer.parseFromMemory(wrap("MessageType=\"0x5011\"",
            "<VESK_Properties DesID=\"a\"/>"
            "<VESK_Response ResponseCode=\"0x02\" ResponseMessage=\"bad\">"
            "<A ParamID=\"1\" ParamResponseCode=\"c\">v</A><B>w</B>"
            "</VESK_Response>")));
    // Entries count under any element name, here A and B. B has no attributes, so its code is
    // empty while its text is still read.
    ASSERT_EQ(2u, answer.getParamResponses().size());
    EXPECT_EQ("1", answer.getParamResponses()[0].paramId);
    EXPECT_EQ("", answer.getParamResponses()[1].paramResponseCode);
    EXPECT_EQ("w", answer.getParamResponses()[1].value);
    // The text says 0x02 and "bad", yet the getters keep the defaults: parsing takes the entries
    // from the response block, not its own code and message.
    EXPECT_EQ("0x01", answer.getResponseCode());
    EXPECT_EQ("common message", answer.getResponseMessage());
    EXPECT_EQ("a", answer.getDesID());
    EXPECT_EQ("N.A", answer.getDesType()); // absent: kept

    // A properties block with a child node is not read.
    Xml5001 spaced;
    // The single blank between the tags is a text node, which is enough to make the block count as
    // having a child.
    ASSERT_EQ(0,
        spaced.parseFromMemory(
            wrap("MessageType=\"0x5001\"", "<VESK_Properties DesID=\"a\"> </VESK_Properties>")));
    EXPECT_EQ("N.A", spaced.getDesID());

    // The get answer reads absent attributes as empty and appends parameters.
    Xml5012 got;
    // Set before parsing to show that the parsed 0x01 is added behind 0x00 and does not replace
    // it.
    got.setParamList(listOf({ { "0x00", "first" } }));
    ASSERT_EQ(0,
        got.parseFromMemory(wrap("MessageType=\"0x5012\"",
            "<VESK_Properties DesID=\"a\"/><VESK_Params><P ParamID=\"0x01\">1</P>"
            "</VESK_Params>")));
    EXPECT_EQ("a", got.getDesID());
    EXPECT_EQ("", got.getSourceID());
    std::string out = build(got);
    EXPECT_NE(std::string::npos,
        out.find("<VESK_Param ParamID=\"0x00\">first</VESK_Param>"
                 "<VESK_Param ParamID=\"0x01\">1</VESK_Param>"));
}

TEST(XmlBase, HeaderParsing)
{
    // Missing header attributes read as empty.
    Xml5004 m;
    // The object starts with Version 1.0, as the last check of this test shows, so an absent
    // attribute overwrites the default with an empty string.
    ASSERT_EQ(0, m.parseFromMemory("<VESK_PROTOCOL><VESK><VESK_Message/></VESK></VESK_PROTOCOL>"));
    EXPECT_EQ("", m.getTargetNamespace());
    EXPECT_EQ("", m.getVersion());
    EXPECT_EQ("", m.getGroup());
    EXPECT_EQ("", m.getMessageID());
    EXPECT_EQ("", m.getMessageType());

    // Comments, instructions and text are skipped; the last message's header wins.
    Xml5002 two;
    ASSERT_EQ(0,
        two.parseFromMemory("<VESK_PROTOCOL>text<!-- c --><?pi x?><VESK Version=\"2\">"
                            "<VESK_Message MessageID=\"a\"><VESK_Params><P ParamID=\"1\"/></VESK_Params>"
                            "</VESK_Message><VESK_Message MessageID=\"b\"><VESK_Params>"
                            "<P ParamID=\"2\"/></VESK_Params></VESK_Message></VESK></VESK_PROTOCOL>"));
    EXPECT_EQ("b", two.getMessageID());
    EXPECT_EQ("2", two.getVersion());
    // Ids add up over both messages, whereas MessageID is overwritten by the second.
    EXPECT_EQ((std::vector<std::string> { "1", "2" }), two.getParamIds());

    // A foreign root or a names differing in case change nothing.
    Xml5004 other;
    // Element names are case-sensitive, so the root does not match, and Version 9 below it must
    // not reach the object.
    EXPECT_EQ(-1, other.parseFromMemory("<vesk_protocol><VESK Version=\"9\"/></vesk_protocol>"));
    EXPECT_EQ("1.0", other.getVersion());
}

TEST(XmlBase, HostileTextIsRefusedAndChangesNothing)
{
    // Each entity holds ten of the one before: a is 10 characters, b 100, c 1,000 and d 10,000, so
    // a short text would expand into a long Version.
    const std::string bomb
        = "<?xml version=\"1.0\"?><!DOCTYPE VESK_PROTOCOL [<!ENTITY a \"aaaaaaaaaa\">"
          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
          "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
          "<VESK_PROTOCOL><VESK Version=\"&d;\"/></VESK_PROTOCOL>";
    const std::string external
        = "<?xml version=\"1.0\"?><!DOCTYPE VESK_PROTOCOL [<!ENTITY x SYSTEM "
          "\"file:///etc/passwd\">]><VESK_PROTOCOL><VESK Version=\"&x;\"/></VESK_PROTOCOL>";
    // The body is well formed and would set Version to 2, so the expected -1 has to come from the
    // DOCTYPE.
    const std::string externalDtd = "<!DOCTYPE VESK_PROTOCOL SYSTEM \"http://127.0.0.1:1/x.dtd\">"
                                    "<VESK_PROTOCOL><VESK Version=\"2\"/></VESK_PROTOCOL>";
    // A reader that recurses for each element would go 100,000 levels deep on this text.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    const std::string deepDoc = "<VESK_PROTOCOL><VESK Version=\"2\"/>" + deep + "</VESK_PROTOCOL>";
    // Well-formed XML whose only unusual trait is one attribute value of 2 MiB, or 2,097,152
    // characters.
    const std::string huge
        = "<VESK_PROTOCOL><VESK Version=\"" + std::string(2 * 1024 * 1024, 'x') + "\"/></VESK_PROTOCOL>";
    const std::string unknownEncoding = "<?xml version=\"1.0\" encoding=\"NO-SUCH\"?><VESK_PROTOCOL>"
                                        "<VESK Version=\"2\"/></VESK_PROTOCOL>";
    // The bytes FF and FE occur nowhere in valid UTF-8, which is the encoding XML assumes without
    // a declaration.
    const std::string badUtf8 = "<VESK_PROTOCOL><VESK Version=\"\xff\xfe\"/></VESK_PROTOCOL>";
    const std::string truncated = "<VESK_PROTOCOL><VESK Version=\"2\"><VESK_Mess";
    for (const std::string& text : { bomb, external, externalDtd, deepDoc, huge, unknownEncoding, badUtf8,
             truncated, std::string(), std::string("   "), std::string("<?xml version=\"1.0\"?>") }) {
        Xml5001 m;
        // Prints at most 120 characters, since the deep and the huge text would flood the log.
        EXPECT_EQ(-1, m.parseFromMemory(text)) << text.substr(0, 120);
        // Several texts carry another Version, so a value taken over before the error was found
        // would show up here.
        EXPECT_EQ("1.0", m.getVersion());
        EXPECT_EQ(nullptr, m.getParamList());
    }
}

TEST(XmlBase, ManySiblingsAreNotDepth)
{
    std::string params;
    // Odd turns add an empty element, even turns one with text. All 200 must be kept: a depth
    // count that failed to drop at each closing tag would refuse them.
    for (int i = 0; i < 200; ++i)
        params += i % 2 ? "<VESK_Param ParamID=\"1\"/>" : "<VESK_Param ParamID=\"2\">v</VESK_Param>";
    Xml5001 m;
    ASSERT_EQ(
        0, m.parseFromMemory(wrap("MessageType=\"0x5001\"", "<VESK_Params>" + params + "</VESK_Params>")));
    EXPECT_EQ(200u, m.getParamList()->size());
}

TEST(XmlBase, ValuesOutsideAsciiTravelAsUtf8)
{
    Xml5003 out;
    out.setParamList(listOf({ { "0x01", "Ổ cắm ©" } }));
    std::string text = build(out);
    // The characters must appear as they are, not as numeric character references.
    EXPECT_NE(std::string::npos, text.find(">Ổ cắm ©<"));
    Xml5003 in;
    ASSERT_EQ(0, in.parseFromMemory(text));
    EXPECT_EQ("Ổ cắm ©", in.getParamList()->list[0]->getUIName());

    // Text that is not UTF-8 does not build a document.
    Xml5003 bad;
    // A lone FF byte is never valid UTF-8, so building has to report an error.
    bad.setParamList(listOf({ { "0x01", "\xff" } }));
    std::string untouched = "before";
    EXPECT_NE(0, bad.createDocument(untouched));
}
