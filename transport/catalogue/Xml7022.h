#ifndef VESK_TRANSPORT_CATALOGUE_XML7022_H
#define VESK_TRANSPORT_CATALOGUE_XML7022_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x7022, a parameter message.
class Xml7022 final : public XmlParameterMessage { };

#endif
