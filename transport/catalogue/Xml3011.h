#ifndef VESK_TRANSPORT_CATALOGUE_XML3011_H
#define VESK_TRANSPORT_CATALOGUE_XML3011_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3011, a parameter message.
class Xml3011 final : public XmlParameterMessage { };

#endif
