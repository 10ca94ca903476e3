/*
 * Declares the 0x5001 message, which joins the shared properties block to the base's document
 * handling and supplies the body steps that the base calls.
 */
#ifndef VESK_TRANSPORT_XML5001_H
#define VESK_TRANSPORT_XML5001_H

#include "transport/xml/XmlProperties.h"
#include "transport/xml/xmlBase.h"

#include <string>
#include <vector>

// The node sets parameters of the hub.
class Xml5001 : public XmlProperties, public xmlBase {
public:
    Xml5001();
    ~Xml5001() override;

    int parseBody(XERCES_CPP_NAMESPACE::DOMNodeList* children) override;
    int buildBody(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message) override;

private:
};

#endif
