#ifndef VESK_TRANSPORT_CATALOGUE_XML5013_H
#define VESK_TRANSPORT_CATALOGUE_XML5013_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x5013, a parameter message.
class Xml5013 final : public XmlParameterMessage { };

#endif
