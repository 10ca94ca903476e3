#ifndef VESK_TRANSPORT_CATALOGUE_XML1001_H
#define VESK_TRANSPORT_CATALOGUE_XML1001_H

#include "transport/catalogue/XmlNodeControllerMessage.h"

// Catalogue message 0x1001, a node-controller message.
class Xml1001 final : public XmlNodeControllerMessage { };

#endif
