/*
 * Reads and writes a 0x5003 message whose parameters describe widgets. Parsing fills the property
 * fields and turns each parameter element into a VeskWidget in _widgets; building writes the same
 * property fields but takes its parameters from _outgoingList. Parsed widgets are therefore not
 * written back by a later build.
 */
#include "transport/VeskDeviceCapabilties.h"

#include "common/Logger.h"
#include "transport/XStr.h"
#include "transport/XmlWalk.h"

XERCES_CPP_NAMESPACE_USE

VeskDeviceCapabilties::VeskDeviceCapabilties()
{
    // Paired with terminateXerces in the destructor.
    initializeXerces();
    setMessageType("0x5003");
}

VeskDeviceCapabilties::~VeskDeviceCapabilties()
{
    terminateXerces();
    // The widgets are created with new in parseBody and belong to this object, so pointers to them
    // must not outlive it.
    for (VeskWidget* widget : _widgets)
        delete widget;
}

// Widgets add up over several blocks or calls, as nothing here empties _widgets. The result is 0
// whatever the blocks contain.
int VeskDeviceCapabilties::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        std::string name = tagName(block);
        if (name == _propertiesName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            size_t count = block->getChildNodes()->getLength();
            VESK_LOG_INFO("Level4 size= %zu\n", count);
            // Attributes are read only from a block without child nodes. Whitespace between the
            // tags is a text node: one blank makes the count 1 and the fields stay as they were.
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
            forEachChildElement(block, [this](DOMElement* param) {
                if (tagName(param) != _paramName)
                    return;
                // Created only after the name check, so skipped elements allocate nothing.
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
    setAttribute(properties, _desIDName, _desIDValue);
    setAttribute(properties, _desTypeName, _desTypeValue);
    setAttribute(properties, _sourceIDName, _sourceIDValue);
    setAttribute(properties, _sourceTypeName, _sourceTypeValue);
    setAttribute(properties, _nodeIDName, _nodeIDValue);
    setAttribute(properties, _nodeControllerIDName, _nodeControllerIDValue);
    // Appended before the parameters, which fixes the order of the two blocks in the text.
    message->appendChild(properties);
    appendParams(doc, message, _outgoingList, _paramName, true);
    return 0;
}

void VeskDeviceCapabilties::dump() const
{
    for (const VeskWidget* widget : _widgets)
        VESK_LOG_INFO("widget [%s][%s][%s][%s]\n", widget->getParamID().c_str(), widget->getUIName().c_str(),
            widget->getUIComponentType().c_str(), widget->getParamValue().c_str());
}
