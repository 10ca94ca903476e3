#ifndef VESK_TRANSPORT_XML5012_H
#define VESK_TRANSPORT_XML5012_H

#include "transport/xml/XmlProperties.h"
#include "transport/xml/XmlVeskResponse.h"
#include "transport/xml/xmlBase.h"

#include <string>
#include <vector>

// The hub's answer to a get request, with every parameter and its value.
class Xml5012 : public XmlProperties, public XmlVeskResponse, public xmlBase {
public:
    Xml5012();
    ~Xml5012() override;

    int parseBody(XERCES_CPP_NAMESPACE::DOMNodeList* children) override;
    int buildBody(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message) override;

private:
};

#endif
