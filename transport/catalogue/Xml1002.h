#ifndef VESK_TRANSPORT_CATALOGUE_XML1002_H
#define VESK_TRANSPORT_CATALOGUE_XML1002_H

#include "transport/catalogue/XmlNodeControllerMessage.h"

// Catalogue message 0x1002, a node-controller message.
class Xml1002 final : public XmlNodeControllerMessage {
public:
    Xml1002() { setDesID("null"); }
};

#endif
