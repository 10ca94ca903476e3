#ifndef VESK_TRANSPORT_CATALOGUE_XML9011_H
#define VESK_TRANSPORT_CATALOGUE_XML9011_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x9011, a parameter message.
class Xml9011 final : public XmlParameterMessage { };

#endif
