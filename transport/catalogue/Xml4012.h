#ifndef VESK_TRANSPORT_CATALOGUE_XML4012_H
#define VESK_TRANSPORT_CATALOGUE_XML4012_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x4012, a parameter message.
class Xml4012 final : public XmlParameterMessage { };

#endif
