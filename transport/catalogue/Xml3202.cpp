/*
 * Reads and writes a message body as Xerces DOM. Reading dispatches the body's elements by tag
 * name: a properties element goes to XmlProperties, and a parameters block leads to parseConfigs,
 * which gathers attributes into _configs. Writing takes its entries from getParamList, not from
 * _configs.
 */
#include "transport/catalogue/Xml3202.h"

#include "common/Logger.h"
#include "transport/xml/XmlWalk.h"

XERCES_CPP_NAMESPACE_USE

Xml3202::Xml3202()
{
    initializeXerces();
    setMessageType("0x3202");
}

Xml3202::~Xml3202()
{
    terminateXerces();
}

int Xml3202::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        std::string name = tagName(block);
        if (name == _propertiesName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            XmlProperties::parse(block);
        }
        if (name == _paramsName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            // Each parameters block starts a fresh list; the previous one is deleted first because
            // this is a raw owning pointer.
            delete _receivedList;
            _receivedList = new VeskParamList();
            forEachChildElement(block, [this](DOMElement* configs) {
                if (tagName(configs) == _configsName)
                    parseConfigs(configs);
            });
        }
    });
    return 0;
}

void Xml3202::parseConfigs(DOMElement* configs)
{
    forEachChildElement(configs, [this](DOMElement* entry) {
        DOMNamedNodeMap* attributes = entry->getAttributes();
        XMLSize_t count = attributes ? attributes->getLength() : 0;
        for (XMLSize_t i = 0; i < count; ++i) {
            DOMNode* attribute = attributes->item(i);
            std::string name = toText(attribute->getNodeName());
            std::string value = toText(attribute->getNodeValue());
            // A repeated name is still logged although emplace leaves the stored value alone:
            // a="1" followed by a="3" keeps 1.
            _configs.emplace(name, value);
            VESK_LOG_INFO("[%s]=[%s]\n", name.c_str(), value.c_str());
        }
    });
}

int Xml3202::buildBody(DOMDocument* doc, DOMElement* message)
{
    XmlProperties::build(doc, message);
    appendParams(doc, message, getParamList(), _configsName, false);
    return 0;
}
