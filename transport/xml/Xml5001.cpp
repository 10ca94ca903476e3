/*
 * Parses the body of message type 0x5001 and writes it as a properties block followed by a
 * parameter block. Both directions use _receivedList, so a parsed message can be built again with
 * the same parameters.
 */
#include "transport/xml/Xml5001.h"

#include "common/Logger.h"
#include "transport/xml/XStr.h"
#include "transport/xml/XmlWalk.h"

XERCES_CPP_NAMESPACE_USE

Xml5001::Xml5001()
{
    initializeXerces();
    setMessageType("0x5001");
}

Xml5001::~Xml5001()
{
    terminateXerces();
}

int Xml5001::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        std::string name = tagName(block);
        if (name == _propertiesName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            XmlProperties::parse(block);
        } else if (name == _paramsName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            // A repeated block replaces the earlier list, so only the last one's parameters
            // remain.
            delete _receivedList;
            _receivedList = new VeskParamList();
            readParams(block, _receivedList, false, "value=%s & text=%s\n");
        }
    });
    return 0;
}

int Xml5001::buildBody(DOMDocument* doc, DOMElement* message)
{
    XmlProperties::build(doc, message);
    appendParams(doc, message, _receivedList, _paramName, false);
    return 0;
}
