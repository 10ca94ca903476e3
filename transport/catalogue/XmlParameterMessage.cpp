/*
 * Reads and writes a body made of a properties block and a parameters block. parseBody picks
 * blocks by tag name, hands the first kind to the base class and the second to parseParams.
 * buildBody writes both blocks in that order, with both parameters present whatever their values.
 */
#include "transport/catalogue/XmlParameterMessage.h"

#include "transport/xml/XStr.h"
#include "transport/xml/XmlWalk.h"

#include <iostream>

XERCES_CPP_NAMESPACE_USE

namespace {

// True when the element carries the attribute with exactly this value.
bool carries(DOMElement* element, const std::string& name, const std::string& value)
{
    XStr attr(name);
    // Presence is tested first because getAttribute gives an empty string for a missing attribute
    // too.
    return element->hasAttribute(attr.unicodeForm())
        && xmlBase::toText(element->getAttribute(attr.unicodeForm())) == value;
}

} // namespace

int XmlParameterMessage::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        std::string name = tagName(block);
        if (name == _propertiesName)
            parseProperties(block);
        if (name == _paramsName)
            parseParams(block);
    });
    return 0;
}

void XmlParameterMessage::parseParams(DOMElement* params)
{
    std::cout << _paramsName << std::endl;
    forEachChildElement(params, [this](DOMElement* param) {
        // Both tests run for each child, so the order of parameters does not matter and a repeated
        // id leaves the last text.
        if (carries(param, _param1IdName, _param1Id))
            _param1Value = textContent(param);
        if (carries(param, _param2IdName, _param2Id))
            _param2Value = textContent(param);
    });
}

int XmlParameterMessage::buildBody(DOMDocument* doc, DOMElement* message)
{
    buildProperties(doc, message);
    DOMElement* params = createElement(doc, _paramsName);
    params->appendChild(addElementWithAttributes(doc, _paramName, _param1IdName, _param1Id, _param1Value));
    params->appendChild(addElementWithAttributes(doc, _paramName, _param2IdName, _param2Id, _param2Value));
    message->appendChild(params);
    return 0;
}
