#ifndef VESK_TRANSPORT_CATALOGUE_XML4001_H
#define VESK_TRANSPORT_CATALOGUE_XML4001_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x4001, a parameter message.
class Xml4001 final : public XmlParameterMessage { };

#endif
