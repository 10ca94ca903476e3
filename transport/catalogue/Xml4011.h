#ifndef VESK_TRANSPORT_CATALOGUE_XML4011_H
#define VESK_TRANSPORT_CATALOGUE_XML4011_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x4011, a parameter message.
class Xml4011 final : public XmlParameterMessage { };

#endif
