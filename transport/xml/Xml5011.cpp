/*
 * Handles the body of message type 0x5011: a properties block and a response block with one entry
 * per parameter. Parsing turns each child element of the response into an entry, and building
 * leaves the writing to the two block classes.
 */
#include "transport/xml/Xml5011.h"

#include "common/Logger.h"
#include "transport/xml/XStr.h"
#include "transport/xml/XmlWalk.h"

XERCES_CPP_NAMESPACE_USE

Xml5011::Xml5011()
{
    initializeXerces();
    setMessageType("0x5011");
}

Xml5011::~Xml5011()
{
    terminateXerces();
}

int Xml5011::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        std::string name = tagName(block);
        if (name == _propertiesName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            XmlProperties::parse(block);
        } else if (name == _responseName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            forEachChildElement(block, [this](DOMElement* child) {
                // Any child element counts, whatever its tag; a missing attribute or text leaves
                // the field empty.
                ParamResponseEntry entry;
                xmlBase::readAttribute(child, _entryIdName, entry.paramId);
                xmlBase::readAttribute(child, _entryCodeName, entry.paramResponseCode);
                entry.value = textContent(child);
                VESK_LOG_INFO("[%s][%s][%s]\n", entry.paramId.c_str(), entry.paramResponseCode.c_str(),
                    entry.value.c_str());
                // Entries add up, so parsing twice keeps both sets.
                addParamResponse(entry);
            });
        }
    });
    return 0;
}

int Xml5011::buildBody(DOMDocument* doc, DOMElement* message)
{
    XmlProperties::build(doc, message);
    XmlVeskResponse::build(doc, message);
    return 0;
}
