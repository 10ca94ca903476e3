#ifndef VESK_TRANSPORT_CATALOGUE_XML4002_H
#define VESK_TRANSPORT_CATALOGUE_XML4002_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x4002, a parameter message.
class Xml4002 final : public XmlParameterMessage { };

#endif
