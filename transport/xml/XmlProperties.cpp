/*
 * Writes and reads the block with a message's destination and source. Both directions work on the
 * same four strings, with the text conversions left to XStr and xmlBase.
 */
#include "transport/xml/XmlProperties.h"

#include "common/Logger.h"
#include "transport/xml/XStr.h"
#include "transport/xml/xmlBase.h"

#include <xercesc/dom/DOM.hpp>

XERCES_CPP_NAMESPACE_USE

XmlProperties::~XmlProperties()
{
    VESK_LOG_INFO("destructor\n");
}

int XmlProperties::build(DOMDocument* doc, DOMElement* parent)
{
    DOMElement* element = doc->createElement(XStr(_propertiesName).unicodeForm());
    xmlBase::setAttribute(element, _desIDName, _desIDValue);
    xmlBase::setAttribute(element, _desTypeName, _desTypeValue);
    xmlBase::setAttribute(element, _sourceIDName, _sourceIDValue);
    xmlBase::setAttribute(element, _sourceTypeName, _sourceTypeValue);
    parent->appendChild(element);
    return 0;
}

int XmlProperties::parse(DOMElement* element)
{
    size_t count = element->getChildNodes()->getLength();
    VESK_LOG_INFO("Level4 size= %zu\n", count);
    // Whitespace between the tags is a text node and counts as a child: a block closed on the next
    // line has count 1 and is not read.
    if (count == 0) {
        readAttribute(element, _desIDName, _desIDValue);
        readAttribute(element, _desTypeName, _desTypeValue);
        readAttribute(element, _sourceIDName, _sourceIDValue);
        readAttribute(element, _sourceTypeName, _sourceTypeValue);
    }
    return 0;
}

void XmlProperties::readAttribute(DOMElement* element, const std::string& name, std::string& out)
{
    XStr attr(name);
    // Without the attribute, the output keeps its text, such as the initial N.A.
    if (element->hasAttribute(attr.unicodeForm()))
        out = xmlBase::toText(element->getAttribute(attr.unicodeForm()));
}
