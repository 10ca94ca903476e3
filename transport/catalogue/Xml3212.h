#ifndef VESK_TRANSPORT_CATALOGUE_XML3212_H
#define VESK_TRANSPORT_CATALOGUE_XML3212_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3212, a parameter message.
class Xml3212 final : public XmlParameterMessage { };

#endif
