#ifndef VESK_TRANSPORT_CATALOGUE_XML3012_H
#define VESK_TRANSPORT_CATALOGUE_XML3012_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3012, a parameter message.
class Xml3012 final : public XmlParameterMessage { };

#endif
