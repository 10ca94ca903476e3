/*
 * Gives named access to four properties kept in the table inherited from XmlCatalogueMessage, so
 * the accessors, parseBody and buildBody all work on the same values. A value set here is what the
 * next buildBody writes, unless a parsed block replaces it first.
 */
#ifndef VESK_TRANSPORT_CATALOGUE_XMLNODECONTROLLERMESSAGE_H
#define VESK_TRANSPORT_CATALOGUE_XMLNODECONTROLLERMESSAGE_H

#include "transport/catalogue/XmlCatalogueMessage.h"

#include <string>

// A node-controller message: a properties block of ten properties that name
// the destination, the source, the node and its controller's addresses.
class XmlNodeControllerMessage : public XmlCatalogueMessage {
public:
    XmlNodeControllerMessage();

    int parseBody(XERCES_CPP_NAMESPACE::DOMNodeList* children) override;
    int buildBody(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message) override;

    // Positions 6 to 9 follow the order in which the constructor appends its entries; reordering
    // them there means changing these indices too.
    std::string getNodeControllerName() const { return _pairs[6].second; }
    void setNodeControllerName(const std::string& value) { _pairs[6].second = value; }
    std::string getNodeControllerAddress() const { return _pairs[7].second; }
    void setNodeControllerAddress(const std::string& value) { _pairs[7].second = value; }
    std::string getNodeControllerAddressSecondary() const { return _pairs[8].second; }
    void setNodeControllerAddressSecondary(const std::string& value) { _pairs[8].second = value; }
    std::string getNodeControllerAddressType() const { return _pairs[9].second; }
    void setNodeControllerAddressType(const std::string& value) { _pairs[9].second = value; }
};

#endif
