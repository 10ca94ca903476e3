#ifndef VESK_TRANSPORT_CATALOGUE_XML9012_H
#define VESK_TRANSPORT_CATALOGUE_XML9012_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x9012, a parameter message.
class Xml9012 final : public XmlParameterMessage { };

#endif
