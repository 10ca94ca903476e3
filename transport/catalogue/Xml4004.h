#ifndef VESK_TRANSPORT_CATALOGUE_XML4004_H
#define VESK_TRANSPORT_CATALOGUE_XML4004_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x4004, a parameter message.
class Xml4004 final : public XmlParameterMessage { };

#endif
