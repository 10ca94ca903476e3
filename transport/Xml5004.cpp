/*
 * Reads and writes a 0x5004 message, which names parameters by id and carries no values for them.
 * Building writes the properties, node ids included, and one element per entry of _paramIds;
 * parsing restores the properties only.
 */
#include "transport/Xml5004.h"

#include "common/Logger.h"
#include "transport/XStr.h"
#include "transport/XmlWalk.h"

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

// A parameter block is logged and its ids are not stored, so _paramIds is the same before and
// after. Unknown blocks are ignored, and the result is 0 in each case.
int Xml5004::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        std::string name = tagName(block);
        if (name == _propertiesName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            size_t count = block->getChildNodes()->getLength();
            VESK_LOG_INFO("Level4 size= %zu\n", count);
            // A block with child nodes, even a single blank, is skipped and the fields keep their
            // values.
            if (count == 0) {
                readAttribute(block, _desIDName, _desIDValue);
                readAttribute(block, _desTypeName, _desTypeValue);
                readAttribute(block, _sourceIDName, _sourceIDValue);
                readAttribute(block, _sourceTypeName, _sourceTypeValue);
                readAttribute(block, _nodeIDName, _nodeIDValue);
                readAttribute(block, _nodeControllerIDName, _nodeControllerIDValue);
            }
        } else if (name == _paramsName) {
            VESK_LOG_INFO("%s\n", name.c_str());
        }
    });
    return 0;
}

int Xml5004::buildBody(DOMDocument* doc, DOMElement* message)
{
    DOMElement* properties = createElement(doc, _propertiesName);
    setAttribute(properties, _desIDName, _desIDValue);
    setAttribute(properties, _desTypeName, _desTypeValue);
    setAttribute(properties, _sourceIDName, _sourceIDValue);
    setAttribute(properties, _sourceTypeName, _sourceTypeValue);
    setAttribute(properties, _nodeIDName, _nodeIDValue);
    setAttribute(properties, _nodeControllerIDName, _nodeControllerIDValue);
    message->appendChild(properties);

    DOMElement* params = createElement(doc, _paramsName);
    // A null pointer and an empty vector give the same result, a block without children.
    if (_paramIds) {
        for (const std::string& id : *_paramIds) {
            VESK_LOG_INFO("Param=(%s)\n", id.c_str());
            // Ids are written in vector order without filtering, so an empty or repeated id gets
            // its own element too.
            params->appendChild(addElementWithAttribute(doc, _paramName, _idName, id));
        }
    }
    message->appendChild(params);
    return 0;
}
