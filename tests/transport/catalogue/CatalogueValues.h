/*
 * Flattens a catalogue message into one list of strings, so that a test can compare two messages
 * with a single comparison. The order is fixed: nine common values first, then those of the
 * family.
 */
#ifndef VESK_TESTS_TRANSPORT_CATALOGUEVALUES_H
#define VESK_TESTS_TRANSPORT_CATALOGUEVALUES_H

#include "transport/catalogue/XmlNodeControllerMessage.h"
#include "transport/catalogue/XmlParameterMessage.h"

#include <string>
#include <vector>

// Every value of a node-controller or parameter message, the header's included.
inline std::vector<std::string> catalogueValuesOf(XmlCatalogueMessage& m)
{
    std::vector<std::string> values { m.getMessageID(), m.getMessageType(), m.getMessageName(), m.getDesID(),
        m.getDesType(), m.getSourceID(), m.getSourceType(), m.getNodeID(), m.getNodeControllerID() };
    // A node-controller message gives 13 values and a parameter message 11, so messages of
    // different families never compare equal.
    if (auto* nc = dynamic_cast<XmlNodeControllerMessage*>(&m)) {
        for (const std::string& v : { nc->getNodeControllerName(), nc->getNodeControllerAddress(),
                 nc->getNodeControllerAddressSecondary(), nc->getNodeControllerAddressType() })
            values.push_back(v);
    }
    if (auto* p = dynamic_cast<XmlParameterMessage*>(&m)) {
        values.push_back(p->getParam1Value());
        values.push_back(p->getParam2Value());
    }
    return values;
}

#endif
