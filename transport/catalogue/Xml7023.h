#ifndef VESK_TRANSPORT_CATALOGUE_XML7023_H
#define VESK_TRANSPORT_CATALOGUE_XML7023_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x7023, a parameter message.
class Xml7023 final : public XmlParameterMessage { };

#endif
