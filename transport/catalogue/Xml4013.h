#ifndef VESK_TRANSPORT_CATALOGUE_XML4013_H
#define VESK_TRANSPORT_CATALOGUE_XML4013_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x4013, a parameter message.
class Xml4013 final : public XmlParameterMessage { };

#endif
