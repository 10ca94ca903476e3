/*
 * Handles the body of message type 0x5012, written as properties, a response block and the
 * parameters with their values. Parsing adds parameters to _outgoingList, the same list that
 * building writes from.
 */
#include "transport/xml/Xml5012.h"

#include "common/Logger.h"
#include "transport/xml/XStr.h"
#include "transport/xml/XmlWalk.h"

XERCES_CPP_NAMESPACE_USE

Xml5012::Xml5012()
{
    initializeXerces();
    // The base takes ownership of the list and frees it in terminateXerces() or when another is
    // set.
    setParamList(new VeskParamList());
    setMessageType("0x5012");
    setMessageName("NODE_TO_DEVICE_GET_PARAM_RESPONSE");
}

Xml5012::~Xml5012()
{
    terminateXerces();
}

int Xml5012::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        std::string name = tagName(block);
        if (name == _propertiesName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            // Unlike the properties block's own reader, absent values read as empty.
            readProperties(block,
                { { _desIDName, _desIDValue }, { _desTypeName, _desTypeValue },
                    { _sourceIDName, _sourceIDValue }, { _sourceTypeName, _sourceTypeValue } });
        } else if (name == _paramsName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            // setParamList() accepts null, so the list can be absent here.
            if (!_outgoingList)
                _outgoingList = new VeskParamList();
            // True accepts child elements of any tag.
            readParams(block, _outgoingList, true, "[%s][%s]\n");
        }
    });
    return 0;
}

int Xml5012::buildBody(DOMDocument* doc, DOMElement* message)
{
    XmlProperties::build(doc, message);
    XmlVeskResponse::build(doc, message);
    appendParams(doc, message, _outgoingList, _paramName, true);
    return 0;
}
