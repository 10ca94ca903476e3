#ifndef VESK_TRANSPORT_CATALOGUE_XML4014_H
#define VESK_TRANSPORT_CATALOGUE_XML4014_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x4014, a parameter message.
class Xml4014 final : public XmlParameterMessage { };

#endif
