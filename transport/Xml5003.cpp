/*
 * Reads and writes a 0x5003 message with properties and a list of id and value pairs. The two
 * directions use separate lists: parsing fills _receivedList and building writes _outgoingList, so
 * a parsed message does not echo its parameters.
 */
#include "transport/Xml5003.h"

#include "common/Logger.h"
#include "transport/XStr.h"
#include "transport/XmlWalk.h"

XERCES_CPP_NAMESPACE_USE

Xml5003::Xml5003()
{
    initializeXerces();
    setMessageType("0x5003");
}

Xml5003::~Xml5003()
{
    terminateXerces();
}

int Xml5003::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        std::string name = tagName(block);
        if (name == _propertiesName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            XmlProperties::parse(block);
        } else if (name == _paramsName) {
            VESK_LOG_INFO("%s\n", name.c_str());
            // Each parameter block starts a new list, so the last block wins, and pointers to the
            // earlier list become invalid.
            delete _receivedList;
            _receivedList = new VeskParamList();
            forEachChildElement(block, [this](DOMElement* param) {
                if (tagName(param) != _paramName)
                    return;
                std::string id;
                xmlBase::readAttribute(param, _idName, id);
                std::string value = textContent(param);
                VESK_LOG_INFO("value=%s & text=%s\n", id.c_str(), value.c_str());
                // The element's text goes into the field that getUIName returns, the same one
                // buildBody writes as text.
                _receivedList->push(new VeskParam(id, value));
            });
        }
    });
    return 0;
}

int Xml5003::buildBody(DOMDocument* doc, DOMElement* message)
{
    XmlProperties::build(doc, message);
    DOMElement* params = createElement(doc, _paramsName);
    if (_outgoingList) {
        for (const VeskParam* param : _outgoingList->list) {
            // Both parts are needed: ("0x01", "1") is written, while ("0x02", "") and ("", "x")
            // are skipped.
            if (param->getParamID().empty() || param->getUIName().empty())
                continue;
            params->appendChild(
                addElementWithAttributes(doc, _paramName, _idName, param->getParamID(), param->getUIName()));
        }
    }
    // Appended even without a list, so the message then carries an empty parameter block.
    message->appendChild(params);
    return 0;
}
