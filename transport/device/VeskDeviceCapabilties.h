/*
 * Keeps the device's parameters as widgets, together with the six properties that say whom the
 * document is from and for. Parsing fills both; afterwards the device reads the widgets and
 * changes their values in place. getWidgets copies only the pointers, so a change made through
 * them is seen by later callers, and they are valid no longer than this object.
 */
#ifndef VESK_TRANSPORT_VESKDEVICECAPABILTIES_H
#define VESK_TRANSPORT_VESKDEVICECAPABILTIES_H

#include "transport/device/VeskWidget.h"
#include "transport/xml/xmlBase.h"

#include <string>
#include <vector>

// The device's capability list, read from its capabilities document.
class VeskDeviceCapabilties : public xmlBase {
public:
    VeskDeviceCapabilties();
    ~VeskDeviceCapabilties() override;

    int parseBody(XERCES_CPP_NAMESPACE::DOMNodeList* children) override;
    int buildBody(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message) override;

    // The widgets stay owned by the list.
    std::vector<VeskWidget*> getWidgets() const { return _widgets; }
    size_t getWidgetCount() const { return _widgets.size(); }
    void dump() const;

    std::string getDesID() const { return _desIDValue; }
    std::string getDesType() const { return _desTypeValue; }
    std::string getSourceID() const { return _sourceIDValue; }
    std::string getSourceType() const { return _sourceTypeValue; }
    std::string getNodeID() const { return _nodeIDValue; }
    std::string getNodeControllerID() const { return _nodeControllerIDValue; }

private:
    // The six properties in the order they are written.
    std::vector<AttributeRef> propertyAttributes();

    std::string _propertiesName = "VESK_Properties";
    std::string _desIDName = "DesID";
    // The getters answer "N.A" for a property until a document supplies it.
    std::string _desIDValue = "N.A";
    std::string _desTypeName = "DesType";
    std::string _desTypeValue = "N.A";
    std::string _sourceIDName = "SourceID";
    std::string _sourceIDValue = "N.A";
    std::string _sourceTypeName = "SourceType";
    std::string _sourceTypeValue = "N.A";
    std::string _nodeIDName = "NodeID";
    std::string _nodeIDValue = "N.A";
    std::string _nodeControllerIDName = "NodeControllerID";
    std::string _nodeControllerIDValue = "N.A";
    // Filled by parseBody and deleted in the destructor. The order is that of the document, and it
    // decides which widget is found first when two ids have the same number.
    std::vector<VeskWidget*> _widgets;
};

#endif
