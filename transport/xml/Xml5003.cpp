/*
 * Parses and writes the body of message type 0x5003. The two directions use different lists:
 * parsing fills _receivedList, while building writes _outgoingList.
 */
#include "transport/xml/Xml5003.h"

#include "common/Logger.h"
#include "transport/xml/XStr.h"
#include "transport/xml/XmlWalk.h"

XERCES_CPP_NAMESPACE_USE

Xml5003::Xml5003()
{
    initializeXerces();
    setMessageType("0x5003");
}

Xml5003::~Xml5003()
{
    terminateXerces();
}

int Xml5003::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        std::string name = tagName(block);
        if (name == _propertiesName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            XmlProperties::parse(block);
        } else if (name == _paramsName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            delete _receivedList;
            _receivedList = new VeskParamList();
            readParams(block, _receivedList, false, "value=%s & text=%s\n");
        }
    });
    return 0;
}

int Xml5003::buildBody(DOMDocument* doc, DOMElement* message)
{
    XmlProperties::build(doc, message);
    // With true, a parameter lacking an id or a value is left out: id 12 with an empty value gives
    // no element.
    appendParams(doc, message, _outgoingList, _paramName, true);
    return 0;
}
