/*
 * Declares the 0x5004 message, which keeps six properties of its own instead of inheriting
 * XmlProperties; NodeID and NodeControllerID are the two that the shared block lacks. The setters
 * fill the values buildBody() writes, and the getters return what was set or parsed.
 */
#ifndef VESK_TRANSPORT_XML5004_H
#define VESK_TRANSPORT_XML5004_H

#include "transport/xml/xmlBase.h"

#include <string>
#include <vector>

// The hub asks the node for parameters by id.
class Xml5004 : public xmlBase {
public:
    Xml5004();
    ~Xml5004() override;

    int parseBody(XERCES_CPP_NAMESPACE::DOMNodeList* children) override;
    int buildBody(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message) override;

    // Call the setters before the document is created, since buildBody() writes the values held at
    // that moment.
    void setDesID(const std::string& value) { _desIDValue = value; }
    std::string getDesID() const { return _desIDValue; }
    void setDesType(const std::string& value) { _desTypeValue = value; }
    std::string getDesType() const { return _desTypeValue; }
    void setSourceID(const std::string& value) { _sourceIDValue = value; }
    std::string getSourceID() const { return _sourceIDValue; }
    void setSourceType(const std::string& value) { _sourceTypeValue = value; }
    std::string getSourceType() const { return _sourceTypeValue; }
    void setNodeID(const std::string& value) { _nodeIDValue = value; }
    std::string getNodeID() const { return _nodeIDValue; }
    void setNodeControllerID(const std::string& value) { _nodeControllerIDValue = value; }
    std::string getNodeControllerID() const { return _nodeControllerIDValue; }

private:
    // The six properties in the order they are written.
    std::vector<AttributeRef> propertyAttributes();

    // parseBody() compares this with the element's tag, so the two must match exactly.
    std::string _propertiesName = "VESK_Properties";
    std::string _desIDName = "DesID";
    // Written as it stands when no setter is called. Parsing a properties block without child
    // nodes replaces it, with an empty string if DesID is absent.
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
};

#endif
