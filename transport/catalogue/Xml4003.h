#ifndef VESK_TRANSPORT_CATALOGUE_XML4003_H
#define VESK_TRANSPORT_CATALOGUE_XML4003_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x4003, a parameter message.
class Xml4003 final : public XmlParameterMessage { };

#endif
