/*
 * Checks the catalogue message classes against golden XML documents and reads the documents back.
 * Small helpers put the expected text together, and a table pairs each class with its family and a
 * factory, so that one test can walk through all of them. The family decides the path: the
 * configuration message is handled as plain XML text, the other two families as base64 text. The
 * remaining tests give hand-written, oversized or malformed documents to single classes. There the
 * goldens of newly constructed messages serve as the measure of "nothing changed".
 */
#include "common/veskEncry.h"
#include "transport/catalogue/CatalogueValues.h"
#include "transport/catalogue/Xml1001.h"
#include "transport/catalogue/Xml1002.h"
#include "transport/catalogue/Xml1011.h"
#include "transport/catalogue/Xml1012.h"
#include "transport/catalogue/Xml3001.h"
#include "transport/catalogue/Xml3002.h"
#include "transport/catalogue/Xml3011.h"
#include "transport/catalogue/Xml3012.h"
#include "transport/catalogue/Xml3101.h"
#include "transport/catalogue/Xml3111.h"
#include "transport/catalogue/Xml3201.h"
#include "transport/catalogue/Xml3202.h"
#include "transport/catalogue/Xml3203.h"
#include "transport/catalogue/Xml3204.h"
#include "transport/catalogue/Xml3205.h"
#include "transport/catalogue/Xml3211.h"
#include "transport/catalogue/Xml3212.h"
#include "transport/catalogue/Xml3213.h"
#include "transport/catalogue/Xml3214.h"
#include "transport/catalogue/Xml3215.h"
#include "transport/catalogue/Xml4001.h"
#include "transport/catalogue/Xml4002.h"
#include "transport/catalogue/Xml4003.h"
#include "transport/catalogue/Xml4004.h"
#include "transport/catalogue/Xml4005.h"
#include "transport/catalogue/Xml4011.h"
#include "transport/catalogue/Xml4012.h"
#include "transport/catalogue/Xml4013.h"
#include "transport/catalogue/Xml4014.h"
#include "transport/catalogue/Xml4015.h"
#include "transport/catalogue/Xml5005.h"
#include "transport/catalogue/Xml5013.h"
#include "transport/catalogue/Xml5014.h"
#include "transport/catalogue/Xml5015.h"
#include "transport/catalogue/Xml5016.h"
#include "transport/catalogue/Xml6001.h"
#include "transport/catalogue/Xml6011.h"
#include "transport/catalogue/Xml7021.h"
#include "transport/catalogue/Xml7022.h"
#include "transport/catalogue/Xml7023.h"
#include "transport/catalogue/Xml7024.h"
#include "transport/catalogue/Xml8001.h"
#include "transport/catalogue/Xml8011.h"
#include "transport/catalogue/Xml9001.h"
#include "transport/catalogue/Xml9002.h"
#include "transport/catalogue/Xml9011.h"
#include "transport/catalogue/Xml9012.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <typeinfo>

namespace {

// The head leaves three elements open: the protocol root, the VESK element and, once message() has
// added it, the message. kTail closes them in reverse order, so the pieces only fit together.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>"
                          "<VESK_PROTOCOL targetNamespace=\"http://www.vesk.example/schemas/protocols/vesk\">"
                          "<VESK Group=\"1\" Version=\"1.0\">";
const std::string kTail = "</VESK_Message></VESK></VESK_PROTOCOL>";

// Type and body go in without escaping, which lets tests pass in markup, broken markup included.
std::string message(const std::string& type, const std::string& body)
{
    return kHead + "<VESK_Message MessageID=\"N.A\" MessageName=\"N.A\" MessageType=\"" + type + "\">" + body
        + kTail;
}

// Each property is an element of its own with a single attribute. The value is not escaped, so it
// must already be valid attribute text.
std::string property(const std::string& name, const std::string& value)
{
    return "<VESK_Property " + name + "=\"" + value + "\"/>";
}

// The order is part of the golden text, since documents are compared as whole strings. Only DesID
// varies, because one class starts with another default.
std::string sixProperties(const std::string& desID)
{
    return property("DesID", desID) + property("DesType", "2") + property("SourceID", "12345fced9087353")
        + property("SourceType", "1") + property("NodeID", "202500001")
        + property("NodeControllerID", "EEEE.FFFF.1111.2222");
}

// A newly constructed node-controller message.
std::string nodeControllerGolden(const std::string& desID)
{
    return message("N.A",
        "<VESK_Properties>" + sixProperties(desID) + property("NodeControllerName", "NodeController#01")
            + property("NodeControllerAddress", "wss://node1.vesk.example/services/iot/vesk")
            + property("NodeControllerAddressSecondary", "wss://node2.vesk.example/services/iot/vesk")
            + property("NodeControllerAddressType", "02") + "</VESK_Properties>");
}

// A newly constructed parameter message.
const std::string kParameterGolden = message("N.A",
    "<VESK_Properties>" + sixProperties("20251234A")
        + "</VESK_Properties><VESK_Params><VESK_Param ParamID=\"0x01\">12345</VESK_Param>"
          "<VESK_Param ParamID=\"0x02\">ABCD</VESK_Param></VESK_Params>");

// Unlike the other families, this message holds its properties as attributes of the
// VESK_Properties element itself, and it carries its own code as the message type.
const std::string kConfigurationGolden = message("0x3202",
    "<VESK_Properties DesID=\"N.A\" DesType=\"N.A\" SourceID=\"N.A\" SourceType=\"N.A\"/><VESK_Params/>");

// Selects the golden document and tells which classes can read each other's messages.
enum class Family { NodeController, Parameter, Configuration };

// The name serves for failure traces, for the check of the dynamic type and for the one exception
// among the defaults, so it must match the class that make creates.
struct CatalogueEntry {
    const char* className;
    Family family;
    std::function<std::unique_ptr<xmlBase>()> make;
};

// The name is passed separately from T; the typeid check in the first test catches an entry in
// which the two differ.
template <typename T> CatalogueEntry entry(const char* name, Family family)
{
    return { name, family, [] { return std::unique_ptr<xmlBase>(new T()); } };
}

// Built once, on the first call. The order of the entries decides which class reads the message of
// which other one in the first test.
const std::vector<CatalogueEntry>& catalogue()
{
    const Family N = Family::NodeController;
    const Family P = Family::Parameter;
    static const std::vector<CatalogueEntry> entries = {
        entry<Xml1001>("Xml1001", N),
        entry<Xml1002>("Xml1002", N),
        entry<Xml1011>("Xml1011", N),
        entry<Xml1012>("Xml1012", N),
        entry<Xml3001>("Xml3001", P),
        entry<Xml3002>("Xml3002", P),
        entry<Xml3011>("Xml3011", P),
        entry<Xml3012>("Xml3012", P),
        entry<Xml3101>("Xml3101", P),
        entry<Xml3111>("Xml3111", P),
        entry<Xml3201>("Xml3201", P),
        entry<Xml3202>("Xml3202", Family::Configuration),
        entry<Xml3203>("Xml3203", P),
        entry<Xml3204>("Xml3204", P),
        entry<Xml3205>("Xml3205", P),
        entry<Xml3211>("Xml3211", P),
        entry<Xml3212>("Xml3212", P),
        entry<Xml3213>("Xml3213", P),
        entry<Xml3214>("Xml3214", P),
        entry<Xml3215>("Xml3215", P),
        entry<Xml4001>("Xml4001", P),
        entry<Xml4002>("Xml4002", P),
        entry<Xml4003>("Xml4003", P),
        entry<Xml4004>("Xml4004", P),
        entry<Xml4005>("Xml4005", P),
        entry<Xml4011>("Xml4011", P),
        entry<Xml4012>("Xml4012", P),
        entry<Xml4013>("Xml4013", P),
        entry<Xml4014>("Xml4014", P),
        entry<Xml4015>("Xml4015", P),
        entry<Xml5005>("Xml5005", P),
        entry<Xml5013>("Xml5013", P),
        entry<Xml5014>("Xml5014", P),
        entry<Xml5015>("Xml5015", P),
        entry<Xml5016>("Xml5016", P),
        entry<Xml6001>("Xml6001", P),
        entry<Xml6011>("Xml6011", P),
        entry<Xml7021>("Xml7021", P),
        entry<Xml7022>("Xml7022", P),
        entry<Xml7023>("Xml7023", P),
        entry<Xml7024>("Xml7024", P),
        entry<Xml8001>("Xml8001", P),
        entry<Xml8011>("Xml8011", P),
        entry<Xml9001>("Xml9001", P),
        entry<Xml9002>("Xml9002", P),
        entry<Xml9011>("Xml9011", P),
        entry<Xml9012>("Xml9012", P),
    };
    return entries;
}

// Gives every value a text of its own, markup characters and non-ASCII included.
void setDistinctValues(XmlCatalogueMessage& m)
{
    m.setDesID("d<1>");
    m.setDesType("t&2");
    m.setSourceID("s\"3\"");
    // An empty value has to come back empty and not as the default "1".
    m.setSourceType("");
    m.setNodeID("n'5'");
    m.setNodeControllerID("Ổ cắm");
    // The casts add the values that only one family has, so a single helper serves both.
    if (auto* nc = dynamic_cast<XmlNodeControllerMessage*>(&m)) {
        nc->setNodeControllerName("name 7");
        nc->setNodeControllerAddress("wss://a.example:8443/x?y=1&z=2");
        nc->setNodeControllerAddressSecondary("wss://b.example/");
        nc->setNodeControllerAddressType("03");
    }
    if (auto* p = dynamic_cast<XmlParameterMessage*>(&m)) {
        // Blanks at both ends must survive the trip, and "]]>" may not stand literally in XML
        // text, so it has to be escaped when written.
        p->setParam1Value("  spaced  ");
        p->setParam2Value("a]]>b");
    }
}

std::string decode(const std::string& base64)
{
    return veskEncry::base64Decode(base64);
}

} // namespace

// Every message code builds its golden document and parses back to the same
// values, also when another class of its family reads it.
TEST(Catalogue, EveryCodeBuildsAndParsesBack)
{
    const auto& entries = catalogue();
    // A class added to the table needs this count raised as well.
    ASSERT_EQ(47u, entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const CatalogueEntry& e = entries[i];
        SCOPED_TRACE(e.className);
        std::unique_ptr<xmlBase> sent = e.make();
        const xmlBase& made = *sent;
        // typeid on the reference gives the dynamic type. Its name is a mangled form such as
        // "7Xml1001" with GCC, so the class name is searched for inside it and not compared.
        EXPECT_NE(nullptr, std::strstr(typeid(made).name(), e.className));

        // This family has a single class, so it reads its own message back and leaves the loop
        // here. The search for a sibling further down would only find the class itself.
        if (e.family == Family::Configuration) {
            std::string text;
            ASSERT_EQ(0, sent->createDocument(text));
            EXPECT_EQ(kConfigurationGolden, text);
            auto& config = dynamic_cast<Xml3202&>(*sent);
            config.setDesID("d");
            config.setSourceType("7");
            sent->setMessageID("m1");
            ASSERT_EQ(0, sent->createDocument(text));
            Xml3202 back;
            ASSERT_EQ(0, back.parseFromMemory(text));
            EXPECT_EQ("m1", back.getMessageID());
            EXPECT_EQ("0x3202", back.getMessageType());
            EXPECT_EQ("d", back.getDesID());
            EXPECT_EQ("7", back.getSourceType());
            // A property that was never set travels as its default.
            EXPECT_EQ("N.A", back.getSourceID());
            continue;
        }

        auto& m = dynamic_cast<XmlCatalogueMessage&>(*sent);
        std::string base64;
        ASSERT_EQ(0, m.toBase64(base64));
        // Xml1002 alone starts with the DesID "null"; the other node-controller classes share the
        // usual default.
        std::string golden = e.family == Family::Parameter
            ? kParameterGolden
            : nodeControllerGolden(std::string(e.className) == "Xml1002" ? "null" : "20251234A");
        EXPECT_EQ(golden, decode(base64));
        // Comparing the encoded text too fixes the base64 form itself, such as line breaks, which
        // decoding might hide.
        EXPECT_EQ(veskEncry::base64Encode(golden), base64);
        // These messages do not carry their code as a type, which is why a sibling class can read
        // them.
        EXPECT_EQ("N.A", m.getMessageType());

        setDistinctValues(m);
        ASSERT_EQ(0, m.toBase64(base64));
        // The next class of the same family reads it: the code is in the class name only.
        size_t j = (i + 1) % entries.size();
        while (entries[j].family != e.family)
            j = (j + 1) % entries.size();
        std::unique_ptr<xmlBase> received = entries[j].make();
        auto& r = dynamic_cast<XmlCatalogueMessage&>(*received);
        ASSERT_EQ(0, r.parseBase64(base64));
        // The lists include the header values, so ID, type and name are compared too.
        EXPECT_EQ(catalogueValuesOf(m), catalogueValuesOf(r)) << entries[j].className;
    }
}

TEST(Catalogue, PropertiesTakeTheFirstNameInPropertyOrder)
{
    // The X child names NodeID first, yet only its DesID is taken, because DesID comes earlier in
    // the property order. Y has no known name and changes nothing. The Z children both give
    // SourceID, so the second one decides.
    const std::string text = message("0x9999",
        "<VESK_Properties><X NodeID=\"n\" DesID=\"d\"/><Y Other=\"o\"/><Z SourceID=\"s1\"/>"
        "<Z SourceID=\"s2\" NodeControllerName=\"ignored\"/>text<!-- c --></VESK_Properties>"
        "<VESK_Params><VESK_Param ParamID=\"0x01\"/><VESK_Param ParamID=\"0x03\">three</VESK_Param>"
        "<Q ParamID=\"0x02\">x<b>y</b><![CDATA[<z>]]></Q></VESK_Params>");
    Xml3001 p;
    ASSERT_EQ(0, p.parseBase64(veskEncry::base64Encode(text)));
    EXPECT_EQ("d", p.getDesID());
    EXPECT_EQ("202500001", p.getNodeID()); // the child gave its DesID only
    EXPECT_EQ("s2", p.getSourceID()); // a later match overwrites
    EXPECT_EQ("", p.getParam1Value()); // no text: empty
    EXPECT_EQ("xy<z>", p.getParam2Value()); // the whole text content, under any element name
    EXPECT_EQ("0x9999", p.getMessageType());

    // The node-controller message reads its ten, and skips the parameters block.
    Xml1011 nc;
    // Parsing prints the name of each block it enters, so the captured output shows that
    // VESK_Params was not entered.
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, nc.parseBase64(veskEncry::base64Encode(text)));
    EXPECT_EQ("VESK_Properties\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ("d", nc.getDesID());
    EXPECT_EQ("s2", nc.getSourceID());
    EXPECT_EQ("NodeController#01", nc.getNodeControllerName()); // SourceID came first
}

TEST(Catalogue, EmptyBlocksChangeNothingButAreAnnounced)
{
    Xml3211 p;
    Xml1012 nc;
    const std::string text
        = veskEncry::base64Encode(message("N.A", "<VESK_Properties/><VESK_Params> </VESK_Params>"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, p.parseBase64(text));
    EXPECT_EQ(0, nc.parseBase64(text));
    // The first two lines come from the parameter message and the third from the node-controller
    // message, so the order of the two parse calls matters.
    EXPECT_EQ("VESK_Properties\nVESK_Params\nVESK_Properties\n", testing::internal::GetCapturedStdout());
    std::string base64;
    p.toBase64(base64);
    // Building the document again compares all values with the defaults at once.
    EXPECT_EQ(kParameterGolden, decode(base64));
    nc.toBase64(base64);
    EXPECT_EQ(nodeControllerGolden("20251234A"), decode(base64));
}

TEST(Catalogue, ConfigurationMessage)
{
    Xml3202 m;
    // There is no list until a document has been parsed; the tests below then expect an empty one.
    EXPECT_EQ(nullptr, m.getParamList());
    // Read in document order, A gives b=1 and a=2, then B adds only c=4 because b is taken. The z
    // under Other is skipped, and the a=5 of D comes too late to replace 2.
    const std::string text = message("0x1",
        "<VESK_Properties DesID=\"d\" SourceType=\"\"/>"
        "<VESK_Params><VESK_Configs><A b=\"1\" a=\"2\"/><B b=\"3\" c=\"4\"/></VESK_Configs>"
        "<Other><C z=\"9\"/></Other><VESK_Configs><D a=\"5\">t</D></VESK_Configs></VESK_Params>");
    ASSERT_EQ(0, m.parseFromMemory(text));
    EXPECT_EQ("d", m.getDesID());
    EXPECT_EQ("", m.getSourceType());
    EXPECT_EQ("N.A", m.getDesType());
    // The first value of a name stays; elements other than "VESK_Configs" are not read.
    EXPECT_EQ(
        (std::map<std::string, std::string> { { "a", "2" }, { "b", "1" }, { "c", "4" } }), m.getConfigs());
    ASSERT_NE(nullptr, m.getParamList());
    EXPECT_EQ(0u, m.getParamList()->size());

    // Properties with a child node are not read; the map only grows.
    ASSERT_EQ(0,
        m.parseFromMemory(message("0x3202",
            "<VESK_Properties DesID=\"e\"><x/></VESK_Properties><VESK_Params><VESK_Configs>"
            "<A a=\"changed\" d=\"6\"/></VESK_Configs></VESK_Params>")));
    // The second document says "e", but its properties element has a child, so the value from the
    // first document stays.
    EXPECT_EQ("d", m.getDesID());
    // The rule that the first value stays also holds across two parse calls on the same object.
    EXPECT_EQ("2", m.getConfigs().at("a"));
    EXPECT_EQ("6", m.getConfigs().at("d"));

    // The parameter list is what the configurations are built from.
    std::string out;
    // The map read from the input does not go back out: the parameter list is still empty, so
    // VESK_Params is written empty.
    ASSERT_EQ(0, m.createDocument(out));
    EXPECT_EQ(
        message("0x3202",
            "<VESK_Properties DesID=\"d\" DesType=\"N.A\" SourceID=\"N.A\" SourceType=\"\"/><VESK_Params/>"),
        out);
    // With one entry in the list, the element written is VESK_Configs, with the ID as attribute
    // and the value as escaped text.
    m.getParamList()->push(new VeskParam("0x10", "on&off"));
    ASSERT_EQ(0, m.createDocument(out));
    EXPECT_NE(std::string::npos,
        out.find("<VESK_Params><VESK_Configs ParamID=\"0x10\">on&amp;off</VESK_Configs></VESK_Params>"));
}

// Sizes come from the input: values far beyond a kilobyte travel whole.
TEST(Catalogue, LongValuesRoundTrip)
{
    Xml4001 out;
    // This value travels as element text and the next one as an attribute, so both ways of writing
    // a value are covered.
    out.setParam1Value(std::string(5000, 'v'));
    out.setNodeControllerID(std::string(3000, 'n'));
    std::string base64;
    out.toBase64(base64);
    Xml4002 in;
    in.parseBase64(base64);
    EXPECT_EQ(std::string(5000, 'v'), in.getParam1Value());
    EXPECT_EQ(std::string(3000, 'n'), in.getNodeControllerID());
}

// Hostile input leaves every value as it was, without a crash.
TEST(Catalogue, HostileInputChangesNothing)
{
    Xml3001 golden;
    std::string good;
    // Most of the broken input derived from this message would show up at once: if any of it were
    // applied, the first parameter would read "changed" and not the default.
    golden.setParam1Value("changed");
    golden.toBase64(good);
    const std::string goodXml = decode(good);

    // The tags are opened 10000 deep and never closed, so the document is malformed as well as
    // deep.
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<VESK_Params>";
    // Each case has a name for the failure trace. Cutting 20 characters removes the 16 of the
    // closing root tag and 4 of the one before it, so the document ends in the middle of a tag.
    // The foreign root differs only in case, which matters in XML.
    const std::vector<std::pair<const char*, std::string>> cases = {
        { "no base64 character", "!!!" },
        { "empty", "" },
        { "truncated base64", good.substr(0, good.size() / 2) },
        { "truncated document", veskEncry::base64Encode(goodXml.substr(0, goodXml.size() - 20)) },
        { "garbage bytes", veskEncry::base64Encode(std::string("\x01\x02\xff\xfe<VESK", 9)) },
        { "not UTF-8",
            veskEncry::base64Encode(message("N.A",
                "<VESK_Params><VESK_Param ParamID=\"0x01\">\xff"
                "</VESK_Param></VESK_Params>")) },
        { "deep nesting", veskEncry::base64Encode(message("N.A", deep)) },
        { "huge attribute",
            veskEncry::base64Encode(message("N.A",
                "<VESK_Properties><P DesID=\"" + std::string(2 * 1024 * 1024, 'x')
                    + "\"/></VESK_Properties>")) },
        { "too long to decode", std::string(3 * 1024 * 1024, 'A') },
        { "entity expansion",
            veskEncry::base64Encode(
                "<!DOCTYPE VESK_PROTOCOL [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                "<VESK_PROTOCOL><VESK><VESK_Message><VESK_Properties><P DesID=\"&b;\"/>"
                "</VESK_Properties></VESK_Message></VESK></VESK_PROTOCOL>") },
        { "foreign root",
            veskEncry::base64Encode("<vesk_protocol><VESK><VESK_Message/></VESK></vesk_protocol>") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // New objects for each case, so that nothing carries over from the one before.
        Xml3001 p;
        Xml1001 nc;
        Xml3202 config;
        testing::internal::CaptureStdout();
        // parseBase64 returns 0 even when it could read nothing, so its result does not tell a
        // caller that the input was bad. parseFromMemory reports the same input with -1.
        EXPECT_EQ(0, p.parseBase64(c.second));
        EXPECT_EQ(0, nc.parseBase64(c.second));
        EXPECT_EQ(-1, config.parseFromMemory(decode(c.second)));
        // Ends the capture and drops the text; what a broken document prints before it fails is
        // not part of this check.
        testing::internal::GetCapturedStdout();
        std::string base64;
        p.toBase64(base64);
        EXPECT_EQ(kParameterGolden, decode(base64));
        nc.toBase64(base64);
        EXPECT_EQ(nodeControllerGolden("20251234A"), decode(base64));
        // A failed parse must not leave a parameter list behind either.
        EXPECT_EQ(nullptr, config.getParamList());
        EXPECT_EQ("N.A", config.getDesID());
    }

    // The message ends at the first zero byte: what follows is not read.
    Xml3001 p;
    // The length is given because a string built from the bare literal would end at its leading
    // zero byte.
    p.parseBase64(veskEncry::base64Encode(goodXml + std::string("\0<junk", 6)));
    EXPECT_EQ("changed", p.getParam1Value());

    // A value that is not UTF-8 builds no document: the base64 text is empty.
    Xml9012 bad;
    // The byte 0xFF does not occur in UTF-8 at all.
    bad.setParam2Value("\xff");
    // The text set beforehand shows that the argument is really emptied. The return value is still
    // 0, so callers have to look at the text.
    std::string base64 = "before";
    EXPECT_EQ(0, bad.toBase64(base64));
    EXPECT_EQ("", base64);
}
