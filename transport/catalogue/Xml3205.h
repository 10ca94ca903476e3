#ifndef VESK_TRANSPORT_CATALOGUE_XML3205_H
#define VESK_TRANSPORT_CATALOGUE_XML3205_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3205, a parameter message.
class Xml3205 final : public XmlParameterMessage { };

#endif
