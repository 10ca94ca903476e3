#ifndef VESK_TRANSPORT_CATALOGUE_XML5015_H
#define VESK_TRANSPORT_CATALOGUE_XML5015_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x5015, a parameter message.
class Xml5015 final : public XmlParameterMessage { };

#endif
