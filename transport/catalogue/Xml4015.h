#ifndef VESK_TRANSPORT_CATALOGUE_XML4015_H
#define VESK_TRANSPORT_CATALOGUE_XML4015_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x4015, a parameter message.
class Xml4015 final : public XmlParameterMessage { };

#endif
