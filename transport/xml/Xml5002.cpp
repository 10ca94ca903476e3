/*
 * Handles the body of message type 0x5002, whose parameter block carries ids without values.
 * Parsing appends the ids to _requestedIds, and building writes one element for each of them in
 * the same order.
 */
#include "transport/xml/Xml5002.h"

#include "common/Logger.h"
#include "transport/xml/XStr.h"
#include "transport/xml/XmlWalk.h"

XERCES_CPP_NAMESPACE_USE

Xml5002::Xml5002()
{
    initializeXerces();
    setMessageType("0x5002");
}

Xml5002::~Xml5002()
{
    terminateXerces();
}

int Xml5002::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        std::string name = tagName(block);
        if (name == _propertiesName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            XmlProperties::parse(block);
        } else if (name == _paramsName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            forEachChildElement(block, [this](DOMElement* param) {
                if (!param->hasAttribute(XStr(_idName).unicodeForm()))
                    return;
                std::string id;
                // Qualified because XmlProperties has a readAttribute of its own, which leaves the
                // output unchanged when the attribute is absent.
                xmlBase::readAttribute(param, _idName, id);
                VESK_LOG_INFO("ParamID=%s\n", id.c_str());
                // Empty ids are dropped; duplicates stay, and a second parse adds to the ids
                // already held.
                if (!id.empty())
                    _requestedIds.push_back(id);
            });
        }
    });
    return 0;
}

int Xml5002::buildBody(DOMDocument* doc, DOMElement* message)
{
    XmlProperties::build(doc, message);
    DOMElement* params = createElement(doc, _paramsName);
    for (const std::string& id : _requestedIds)
        params->appendChild(addElementWithAttribute(doc, _paramName, _idName, id));
    message->appendChild(params);
    return 0;
}
