// libFuzzer target over every parser of transport/: the parameter messages,
// the response, the capabilities reader, the argument codec and the catalogue
// messages. The first byte picks the parser, the second the catalogue class;
// the rest is the text. Besides crashes and sanitizer findings it checks that
// what a catalogue message read travels through its base64 form unchanged.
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
#include "transport/device/VeskArgument.h"
#include "transport/device/VeskDeviceCapabilties.h"
#include "transport/xml/Xml5001.h"
#include "transport/xml/Xml5002.h"
#include "transport/xml/Xml5003.h"
#include "transport/xml/Xml5004.h"
#include "transport/xml/Xml5011.h"
#include "transport/xml/Xml5012.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Aborting makes libFuzzer keep the input as a crash. Unlike assert(), this also works in a build
// with NDEBUG.
void check(bool ok)
{
    if (!ok)
        abort();
}

using Maker = std::function<std::unique_ptr<XmlCatalogueMessage>()>;

// Wraps the construction of one catalogue class in a callable, so that classes of different types
// fit in one vector. Each call hands the caller a new object that it owns.
template <typename T> Maker maker()
{
    return [] { return std::unique_ptr<XmlCatalogueMessage>(new T()); };
}

// The position in this list is part of the input format: the second input byte, modulo the 46
// entries, selects the class. Byte 50 gives 50 % 46 = 4, which is Xml3001. Inserting, removing or
// reordering entries makes saved inputs reach other classes.
const std::vector<Maker>& catalogue()
{
    static const std::vector<Maker> makers = { maker<Xml1001>(), maker<Xml1002>(), maker<Xml1011>(),
        maker<Xml1012>(), maker<Xml3001>(), maker<Xml3002>(), maker<Xml3011>(), maker<Xml3012>(),
        maker<Xml3101>(), maker<Xml3111>(), maker<Xml3201>(), maker<Xml3203>(), maker<Xml3204>(),
        maker<Xml3205>(), maker<Xml3211>(), maker<Xml3212>(), maker<Xml3213>(), maker<Xml3214>(),
        maker<Xml3215>(), maker<Xml4001>(), maker<Xml4002>(), maker<Xml4003>(), maker<Xml4004>(),
        maker<Xml4005>(), maker<Xml4011>(), maker<Xml4012>(), maker<Xml4013>(), maker<Xml4014>(),
        maker<Xml4015>(), maker<Xml5005>(), maker<Xml5013>(), maker<Xml5014>(), maker<Xml5015>(),
        maker<Xml5016>(), maker<Xml6001>(), maker<Xml6011>(), maker<Xml7021>(), maker<Xml7022>(),
        maker<Xml7023>(), maker<Xml7024>(), maker<Xml8001>(), maker<Xml8011>(), maker<Xml9001>(),
        maker<Xml9002>(), maker<Xml9011>(), maker<Xml9012>() };
    return makers;
}

// A message that read the text writes a base64 form that a fresh object of
// the same class reads back to the same values.
void catalogueRoundTrip(const Maker& make, const std::string& text, bool base64)
{
    std::unique_ptr<XmlCatalogueMessage> m = make();
    // With base64 false the text is encoded first, so the decoder hands the same bytes to the XML
    // parser and mutations reach it directly. With base64 true the text goes in as it is and the
    // decoder meets malformed input too. In both cases 0 is the only accepted result, even for
    // text that is no XML.
    check(m->parseBase64(base64 ? text : veskEncry::base64Encode(text)) == 0);
    std::string out;
    check(m->toBase64(out) == 0);
    if (out.empty())
        return; // a value the library cannot write (not UTF-8)
    std::unique_ptr<XmlCatalogueMessage> again = make();
    // The result is not looked at here; values lost in a failed second read show up in the
    // comparison below.
    again->parseBase64(out);
    check(catalogueValuesOf(*m) == catalogueValuesOf(*again));
}

// A parse may only succeed with 0 or refuse with -1. The document is built in both cases, so
// createDocument() also runs on an object that a refused text may have left partly filled; its
// output is dropped.
template <typename M> void parseAndBuild(const std::string& text)
{
    M m;
    int rc = m.parseFromMemory(text);
    check(rc == 0 || rc == -1);
    std::string out;
    m.createDocument(out);
}

// Reads every widget back after the parse, whatever the parse returned. The calls whose results
// are dropped are there for the sanitizers to watch.
void capabilities(const std::string& text)
{
    VeskDeviceCapabilties caps;
    caps.parseFromMemory(text);
    for (VeskWidget* widget : caps.getWidgets()) {
        int id = widget->getSqliteId();
        // An id is either -1 or a number that fits in 24 bits.
        check(id >= -1 && id <= 0xFFFFFF);
        widget->getParamValue();
    }
    caps.dump();
}

// Runs the argument codec on arbitrary text, then uses whatever value it holds afterwards, even
// after a parse that returned 1, as the input of an encode and decode round trip.
void argument(const std::string& text)
{
    VeskArgument arg;
    int rc = arg.parse(text);
    check(rc == 0 || rc == 1);
    // A value encoded by the codec reads back unchanged.
    VeskArgument out;
    out.setValue(arg.getValue());
    out.setEncodeBase64();
    VeskArgument in;
    // Text written by toString() has to parse with 0; the result 1, allowed for arbitrary input
    // above, is not allowed here.
    check(in.parse(out.toString()) == 0);
    check(in.getValue() == arg.getValue());
    // The same raw text also goes to the id parser, which has the range that capabilities()
    // checks: -1 or at most 0xFFFFFF.
    int number = VeskWidget::idNumber(text);
    check(number >= -1 && number <= 0xFFFFFF);
}

} // namespace

// libFuzzer calls this once, before the first input. No Terminate() is paired with the
// Initialize(), so the library is not torn down and set up again between inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // One use held for the whole run, so that each message's own use only counts.
    XERCES_CPP_NAMESPACE::XMLPlatformUtils::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both selector bytes must be present. An input of exactly two bytes goes on with an empty
    // text.
    if (size < 2)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    // Picked for every input, but used only by the round trips at the end of the switch. The
    // reference stays valid because the vector is static.
    const Maker& make = catalogue()[data[1] % catalogue().size()];
    // Remainders 0 to 9 have a case of their own, while 10 and 11 share the default, so the base64
    // round trip gets two of the twelve slots. A first byte of 23, for example, gives 11 and lands
    // there. Changing the divisor or the case numbers changes what saved inputs test.
    switch (data[0] % 12) {
    case 0:
        parseAndBuild<Xml5001>(text);
        break;
    case 1:
        parseAndBuild<Xml5002>(text);
        break;
    case 2:
        parseAndBuild<Xml5003>(text);
        break;
    case 3:
        parseAndBuild<Xml5004>(text);
        break;
    case 4:
        parseAndBuild<Xml5011>(text);
        break;
    case 5:
        parseAndBuild<Xml5012>(text);
        break;
    case 6:
        capabilities(text);
        break;
    case 7:
        argument(text);
        break;
    case 8:
        // Xml3202 is not in the catalogue() list; it is driven here through parseFromMemory() and
        // createDocument(), like the parameter messages.
        parseAndBuild<Xml3202>(text);
        break;
    case 9:
        catalogueRoundTrip(make, text, false);
        break;
    default:
        catalogueRoundTrip(make, text, true);
        break;
    }
    return 0;
}
