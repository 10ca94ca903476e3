#ifndef VESK_TRANSPORT_CATALOGUE_XMLCATALOGUEMESSAGE_H
#define VESK_TRANSPORT_CATALOGUE_XMLCATALOGUEMESSAGE_H

#include "transport/xml/xmlBase.h"

#include <string>
#include <utility>
#include <vector>

// What the node-controller and parameter messages share: a properties block of
// "VESK_Property" children, one attribute each, and the base64 form of the
// whole message.
class XmlCatalogueMessage : public xmlBase {
public:
    ~XmlCatalogueMessage() override;

    // Reads the message that the base64 text holds. Text that does not decode
    // to a message changes nothing; always 0.
    int parseBase64(const std::string& text);
    // The whole message, serialised and base64 encoded; empty when the
    // document cannot be built. Always 0.
    int toBase64(std::string& out);

    std::string getDesID() const { return _pairs[0].second; }
    void setDesID(const std::string& value) { _pairs[0].second = value; }
    std::string getDesType() const { return _pairs[1].second; }
    void setDesType(const std::string& value) { _pairs[1].second = value; }
    std::string getSourceID() const { return _pairs[2].second; }
    void setSourceID(const std::string& value) { _pairs[2].second = value; }
    std::string getSourceType() const { return _pairs[3].second; }
    void setSourceType(const std::string& value) { _pairs[3].second = value; }
    std::string getNodeID() const { return _pairs[4].second; }
    void setNodeID(const std::string& value) { _pairs[4].second = value; }
    std::string getNodeControllerID() const { return _pairs[5].second; }
    void setNodeControllerID(const std::string& value) { _pairs[5].second = value; }

protected:
    // The first six properties, with their sample values; a family appends its own.
    XmlCatalogueMessage();

    void buildProperties(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message);
    // Reads a properties block: each child gives the value of the first
    // property name, in property order, that it carries.
    void parseProperties(XERCES_CPP_NAMESPACE::DOMElement* properties);

    std::string _propertiesName = "VESK_Properties";
    std::string _propertyName = "VESK_Property";
    // Attribute name and value of each property, in property order.
    std::vector<std::pair<std::string, std::string>> _pairs;
};

#endif
