#ifndef VESK_TRANSPORT_CATALOGUE_XML1011_H
#define VESK_TRANSPORT_CATALOGUE_XML1011_H

#include "transport/catalogue/XmlNodeControllerMessage.h"

// Catalogue message 0x1011, a node-controller message.
class Xml1011 final : public XmlNodeControllerMessage { };

#endif
