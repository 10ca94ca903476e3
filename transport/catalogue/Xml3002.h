#ifndef VESK_TRANSPORT_CATALOGUE_XML3002_H
#define VESK_TRANSPORT_CATALOGUE_XML3002_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3002, a parameter message.
class Xml3002 final : public XmlParameterMessage { };

#endif
