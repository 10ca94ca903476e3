/*
 * Holds the shared property table and turns whole messages into base64 and back. The table is an
 * ordered list of names and values that the accessors read by position, so its order must not
 * change. parseProperties overwrites values in place, and buildProperties writes one element per
 * entry in the same order. parseBase64 and toBase64 wrap parseFromMemory and createDocument.
 */
#include "transport/catalogue/XmlCatalogueMessage.h"

#include "common/Logger.h"
#include "common/veskEncry.h"
#include "transport/xml/XStr.h"
#include "transport/xml/XmlWalk.h"

#include <iostream>

XERCES_CPP_NAMESPACE_USE

XmlCatalogueMessage::XmlCatalogueMessage()
    : _pairs { { "DesID", "20251234A" }, { "DesType", "2" }, { "SourceID", "12345fced9087353" },
        { "SourceType", "1" }, { "NodeID", "202500001" }, { "NodeControllerID", "EEEE.FFFF.1111.2222" } }
{
    initializeXerces();
}

XmlCatalogueMessage::~XmlCatalogueMessage()
{
    terminateXerces();
}

void XmlCatalogueMessage::buildProperties(DOMDocument* doc, DOMElement* message)
{
    DOMElement* properties = createElement(doc, _propertiesName);
    for (const auto& pair : _pairs)
        properties->appendChild(addElementWithAttribute(doc, _propertyName, pair.first, pair.second));
    message->appendChild(properties);
}

void XmlCatalogueMessage::parseProperties(DOMElement* properties)
{
    std::cout << _propertiesName << std::endl;
    forEachChildElement(properties, [this](DOMElement* child) {
        // The break ends the search at the first match in table order: a child carrying both DesID
        // and NodeID updates only DesID. A child with none of the names changes nothing.
        for (auto& pair : _pairs) {
            XStr name(pair.first);
            if (child->hasAttribute(name.unicodeForm())) {
                pair.second = toText(child->getAttribute(name.unicodeForm()));
                break;
            }
        }
    });
}

namespace {

bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

int XmlCatalogueMessage::parseBase64(const std::string& text)
{
    // Only the leading base64 characters count. The decoded size follows from
    // them; a text too long to be a message is refused before it is decoded.
    size_t count = 0;
    while (count < text.size() && isBase64Char(text[count]))
        ++count;
    // Integer division counts whole groups of four: 10 characters give 10 / 4 * 3 = 6 bytes,
    // without the partial group. Padding is not counted, since '=' already ended the loop above.
    if (count / 4 * 3 > kMaxDocumentSize) {
        VESK_LOG_ERROR("base64 text of %zu characters refused\n", count);
        return 0;
    }
    std::string xml = veskEncry::base64Decode(text.substr(0, count));
    // The message ends at the first zero byte.
    size_t end = xml.find('\0');
    if (end != std::string::npos)
        xml.resize(end);
    parseFromMemory(xml);
    return 0;
}

int XmlCatalogueMessage::toBase64(std::string& out)
{
    std::string xml;
    createDocument(xml);
    out = veskEncry::base64Encode(xml);
    return 0;
}
