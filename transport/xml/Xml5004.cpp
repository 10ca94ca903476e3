/*
 * Handles the body of message type 0x5004: six properties and a list of parameter ids to write.
 * One table of name and value references serves both parsing and building, so the two stay in
 * step.
 */
#include "transport/xml/Xml5004.h"

#include "common/Logger.h"
#include "transport/xml/XStr.h"
#include "transport/xml/XmlWalk.h"

XERCES_CPP_NAMESPACE_USE

Xml5004::Xml5004()
{
    initializeXerces();
    setMessageType("0x5004");
}

Xml5004::~Xml5004()
{
    terminateXerces();
}

std::vector<xmlBase::AttributeRef> Xml5004::propertyAttributes()
{
    // The values are references to this object's fields: readProperties() stores through them, so
    // the table must not outlive the object.
    return { { _desIDName, _desIDValue }, { _desTypeName, _desTypeValue }, { _sourceIDName, _sourceIDValue },
        { _sourceTypeName, _sourceTypeValue }, { _nodeIDName, _nodeIDValue },
        { _nodeControllerIDName, _nodeControllerIDValue } };
}

int Xml5004::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        std::string name = tagName(block);
        if (name == _propertiesName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            readProperties(block, propertyAttributes());
        } else if (name == _paramsName) {
            VESK_LOG_INFO("%s\n", name.c_str());
        }
    });
    return 0;
}

int Xml5004::buildBody(DOMDocument* doc, DOMElement* message)
{
    DOMElement* properties = createElement(doc, _propertiesName);
    setAttributes(properties, propertyAttributes());
    message->appendChild(properties);

    DOMElement* params = createElement(doc, _paramsName);
    // The ids are optional; with none set, an empty parameter block is still written.
    if (_paramIds) {
        for (const std::string& id : *_paramIds) {
            VESK_LOG_INFO("Param=(%s)\n", id.c_str());
            params->appendChild(addElementWithAttribute(doc, _paramName, _idName, id));
        }
    }
    message->appendChild(params);
    return 0;
}
