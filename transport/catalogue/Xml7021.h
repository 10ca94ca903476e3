#ifndef VESK_TRANSPORT_CATALOGUE_XML7021_H
#define VESK_TRANSPORT_CATALOGUE_XML7021_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x7021, a parameter message.
class Xml7021 final : public XmlParameterMessage { };

#endif
