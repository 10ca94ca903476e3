#ifndef VESK_TRANSPORT_XMLPROPERTIES_H
#define VESK_TRANSPORT_XMLPROPERTIES_H

#include "transport/xml/XmlForward.h"

#include <string>

// The properties block: where a message goes and where it comes from.
class XmlProperties {
public:
    XmlProperties() = default;
    virtual ~XmlProperties();

    int build(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* parent);
    // Reads the four values when the element has no child node; an absent
    // attribute keeps its value.
    int parse(XERCES_CPP_NAMESPACE::DOMElement* element);
    void readAttribute(XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& name, std::string& out);

    void setDesID(const std::string& value) { _desIDValue = value; }
    std::string getDesID() const { return _desIDValue; }
    void setDesType(const std::string& value) { _desTypeValue = value; }
    std::string getDesType() const { return _desTypeValue; }
    void setSourceID(const std::string& value) { _sourceIDValue = value; }
    std::string getSourceID() const { return _sourceIDValue; }
    void setSourceType(const std::string& value) { _sourceTypeValue = value; }
    std::string getSourceType() const { return _sourceTypeValue; }

protected:
    std::string _propertiesName = "VESK_Properties";
    std::string _desIDName = "DesID";
    std::string _desIDValue = "N.A";
    std::string _desTypeName = "DesType";
    std::string _desTypeValue = "N.A";
    std::string _sourceIDName = "SourceID";
    std::string _sourceIDValue = "N.A";
    std::string _sourceTypeName = "SourceType";
    std::string _sourceTypeValue = "N.A";
};

#endif
