/*
 * Writes the response block: code and message as attributes, then one child element per entry in
 * the order added.
 */
#include "transport/xml/XmlVeskResponse.h"

#include "common/Logger.h"
#include "transport/xml/XStr.h"
#include "transport/xml/xmlBase.h"

#include <xercesc/dom/DOM.hpp>

XERCES_CPP_NAMESPACE_USE

XmlVeskResponse::~XmlVeskResponse()
{
    VESK_LOG_INFO("destructor\n");
}

int XmlVeskResponse::build(DOMDocument* doc, DOMElement* parent)
{
    // The document owns the nodes it creates, so nothing is freed here.
    DOMElement* element = doc->createElement(XStr(_responseName).unicodeForm());
    xmlBase::setAttribute(element, "ResponseCode", _responseCode);
    xmlBase::setAttribute(element, "ResponseMessage", _responseMessage);
    for (const ParamResponseEntry& entry : _entries) {
        // An entry with id 7, code 0x01 and value 20 becomes a ParamResponse element with the
        // first two as attributes and the text 20.
        DOMElement* child = doc->createElement(XStr(_entryName).unicodeForm());
        xmlBase::setAttribute(child, _entryIdName, entry.paramId);
        child->appendChild(doc->createTextNode(XStr(entry.value).unicodeForm()));
        xmlBase::setAttribute(child, _entryCodeName, entry.paramResponseCode);
        element->appendChild(child);
    }
    parent->appendChild(element);
    return 0;
}
