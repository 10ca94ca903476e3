#ifndef VESK_TRANSPORT_SERVER_XML3202_H
#define VESK_TRANSPORT_SERVER_XML3202_H

#include "transport/xml/XmlProperties.h"
#include "transport/xml/xmlBase.h"

#include <map>
#include <string>

// The configuration message 0x3202: a properties element, then a parameters
// block of "VESK_Configs" elements whose children carry configuration values
// as attributes.
class Xml3202 : public XmlProperties, public xmlBase {
public:
    Xml3202();
    ~Xml3202() override;

    int parseBody(XERCES_CPP_NAMESPACE::DOMNodeList* children) override;
    // Writes one "VESK_Configs" element per entry of the parameter list.
    int buildBody(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message) override;

    // The configuration values read so far, by name; the first value of a name stays.
    const std::map<std::string, std::string>& getConfigs() const { return _configs; }

private:
    void parseConfigs(XERCES_CPP_NAMESPACE::DOMElement* configs);

    std::string _configsName = "VESK_Configs";
    std::map<std::string, std::string> _configs;
};

#endif
