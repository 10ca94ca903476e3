/*
 * Keeps two parameter values beside the inherited property table. Parsing replaces a value only
 * when a parameter with its id is found, and building writes both, so a default lasts until it is
 * set or read over.
 */
#ifndef VESK_TRANSPORT_CATALOGUE_XMLPARAMETERMESSAGE_H
#define VESK_TRANSPORT_CATALOGUE_XMLPARAMETERMESSAGE_H

#include "transport/catalogue/XmlCatalogueMessage.h"

#include <string>

// A parameter message: a properties block of six properties, then a
// parameters block with the values of parameters "0x01" and "0x02".
class XmlParameterMessage : public XmlCatalogueMessage {
public:
    XmlParameterMessage() = default;

    int parseBody(XERCES_CPP_NAMESPACE::DOMNodeList* children) override;
    int buildBody(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message) override;

    std::string getParam1Value() const { return _param1Value; }
    void setParam1Value(const std::string& value) { _param1Value = value; }
    std::string getParam2Value() const { return _param2Value; }
    void setParam2Value(const std::string& value) { _param2Value = value; }

private:
    void parseParams(XERCES_CPP_NAMESPACE::DOMElement* params);

    // The ids tell the parameters apart, as both use the same attribute name; parseParams matches
    // on these fields and buildBody writes them.
    std::string _param1IdName = "ParamID";
    std::string _param1Id = "0x01";
    std::string _param1Value = "12345";
    std::string _param2IdName = "ParamID";
    std::string _param2Id = "0x02";
    std::string _param2Value = "ABCD";
};

#endif
