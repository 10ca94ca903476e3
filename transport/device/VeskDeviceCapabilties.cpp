/*
 * Reads the capabilities document into widgets and six routing properties, and writes a message
 * with the same block names. Reading and writing share one table of attributes, so the two cannot
 * drift apart. The parameters written come from the outgoing list, not from the widgets that were
 * read.
 */
#include "transport/device/VeskDeviceCapabilties.h"

#include "common/Logger.h"
#include "transport/xml/XStr.h"
#include "transport/xml/XmlWalk.h"

XERCES_CPP_NAMESPACE_USE

VeskDeviceCapabilties::VeskDeviceCapabilties()
{
    initializeXerces();
    setMessageType("0x5003");
}

// Widgets hold only string copies and no DOM nodes, so they can be deleted after Xerces is shut
// down.
VeskDeviceCapabilties::~VeskDeviceCapabilties()
{
    terminateXerces();
    for (VeskWidget* widget : _widgets)
        delete widget;
}

// Pairs each attribute name with the member for its value. parseBody and buildBody both use this
// table, so a property added here takes part in both.
std::vector<xmlBase::AttributeRef> VeskDeviceCapabilties::propertyAttributes()
{
    return { { _desIDName, _desIDValue }, { _desTypeName, _desTypeValue }, { _sourceIDName, _sourceIDValue },
        { _sourceTypeName, _sourceTypeValue }, { _nodeIDName, _nodeIDValue },
        { _nodeControllerIDName, _nodeControllerIDValue } };
}

// Blocks are recognised by tag name in any order, and unknown ones are ignored. Widgets are
// appended in document order; a second call on the same object adds to the list and does not
// replace it.
int VeskDeviceCapabilties::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        std::string name = tagName(block);
        if (name == _propertiesName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            readProperties(block, propertyAttributes());
        } else if (name == _paramsName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            forEachChildElement(block, [this](DOMElement* param) {
                if (tagName(param) != _paramName)
                    return;
                auto* widget = new VeskWidget();
                std::string text;
                readAttribute(param, _idName, text);
                widget->setParamID(text);
                readAttribute(param, "UIName", text);
                widget->setUIName(text);
                readAttribute(param, "UIComponentType", text);
                widget->setUIComponentType(text);
                readAttribute(param, "ParamValue", text);
                widget->setParamValue(text);
                _widgets.push_back(widget);
            });
        }
    });
    return 0;
}

int VeskDeviceCapabilties::buildBody(DOMDocument* doc, DOMElement* message)
{
    DOMElement* properties = createElement(doc, _propertiesName);
    setAttributes(properties, propertyAttributes());
    message->appendChild(properties);
    appendParams(doc, message, _outgoingList, _paramName, true);
    return 0;
}

// The last field is what getParamValue returns, so a widget without a value of its own shows the
// default of its control type.
void VeskDeviceCapabilties::dump() const
{
    for (const VeskWidget* widget : _widgets)
        VESK_LOG_INFO("widget [%s][%s][%s][%s]\n", widget->getParamID().c_str(), widget->getUIName().c_str(),
            widget->getUIComponentType().c_str(), widget->getParamValue().c_str());
}
