/*
 * Declares the 0x5011 message, made of the properties block, the response block and the base's
 * document handling; the two overrides tie the blocks into its parse and build.
 */
#ifndef VESK_TRANSPORT_XML5011_H
#define VESK_TRANSPORT_XML5011_H

#include "transport/xml/XmlProperties.h"
#include "transport/xml/XmlVeskResponse.h"
#include "transport/xml/xmlBase.h"

#include <string>
#include <vector>

// The hub's answer to a set request.
class Xml5011 : public XmlProperties, public XmlVeskResponse, public xmlBase {
public:
    Xml5011();
    ~Xml5011() override;

    int parseBody(XERCES_CPP_NAMESPACE::DOMNodeList* children) override;
    int buildBody(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message) override;
};

#endif
