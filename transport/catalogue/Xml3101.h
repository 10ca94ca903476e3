#ifndef VESK_TRANSPORT_CATALOGUE_XML3101_H
#define VESK_TRANSPORT_CATALOGUE_XML3101_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3101, a parameter message.
class Xml3101 final : public XmlParameterMessage { };

#endif
