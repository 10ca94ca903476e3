/*
 * Extends the shared property table with four entries and leaves reading and writing of the
 * properties block to the base class; other elements in the body are skipped.
 */
#include "transport/catalogue/XmlNodeControllerMessage.h"

#include "transport/xml/XmlWalk.h"

XERCES_CPP_NAMESPACE_USE

XmlNodeControllerMessage::XmlNodeControllerMessage()
{
    // The base constructor has already placed six entries, so these take positions 6 to 9, which
    // the accessors rely on.
    _pairs.insert(_pairs.end(),
        { { "NodeControllerName", "NodeController#01" },
            { "NodeControllerAddress", "wss://node1.vesk.example/services/iot/vesk" },
            { "NodeControllerAddressSecondary", "wss://node2.vesk.example/services/iot/vesk" },
            { "NodeControllerAddressType", "02" } });
}

int XmlNodeControllerMessage::parseBody(DOMNodeList* children)
{
    forEachElement(children, [this](DOMElement* block) {
        if (tagName(block) == _propertiesName)
            parseProperties(block);
    });
    return 0;
}

int XmlNodeControllerMessage::buildBody(DOMDocument* doc, DOMElement* message)
{
    buildProperties(doc, message);
    return 0;
}
