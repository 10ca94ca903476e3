#ifndef VESK_TRANSPORT_CATALOGUE_XML3204_H
#define VESK_TRANSPORT_CATALOGUE_XML3204_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3204, a parameter message.
class Xml3204 final : public XmlParameterMessage { };

#endif
