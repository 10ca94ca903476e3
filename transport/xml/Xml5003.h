/*
 * Declares the 0x5003 message by adding the properties block and two body overrides to the base,
 * which owns the parameter lists they use.
 */
#ifndef VESK_TRANSPORT_XML5003_H
#define VESK_TRANSPORT_XML5003_H

#include "transport/xml/XmlProperties.h"
#include "transport/xml/xmlBase.h"

#include <string>
#include <vector>

// The hub pushes its parameters to the node.
class Xml5003 : public XmlProperties, public xmlBase {
public:
    Xml5003();
    ~Xml5003() override;

    int parseBody(XERCES_CPP_NAMESPACE::DOMNodeList* children) override;
    int buildBody(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message) override;

private:
};

#endif
