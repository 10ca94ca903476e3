/*
 * Declares the 0x5002 message, a properties block plus a list of parameter ids.
 */
#ifndef VESK_TRANSPORT_XML5002_H
#define VESK_TRANSPORT_XML5002_H

#include "transport/xml/XmlProperties.h"
#include "transport/xml/xmlBase.h"

#include <string>
#include <vector>

// The node asks for the hub's parameters.
class Xml5002 : public XmlProperties, public xmlBase {
public:
    Xml5002();
    ~Xml5002() override;

    int parseBody(XERCES_CPP_NAMESPACE::DOMNodeList* children) override;
    int buildBody(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message) override;

    // Returns a copy, so the caller's changes do not reach the ids that buildBody() writes.
    std::vector<std::string> getParamIds() const { return _requestedIds; }

private:
    std::vector<std::string> _requestedIds;
};

#endif
