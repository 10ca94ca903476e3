#ifndef VESK_TRANSPORT_CATALOGUE_XML1012_H
#define VESK_TRANSPORT_CATALOGUE_XML1012_H

#include "transport/catalogue/XmlNodeControllerMessage.h"

// Catalogue message 0x1012, a node-controller message.
class Xml1012 final : public XmlNodeControllerMessage { };

#endif
