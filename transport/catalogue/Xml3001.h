#ifndef VESK_TRANSPORT_CATALOGUE_XML3001_H
#define VESK_TRANSPORT_CATALOGUE_XML3001_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3001, a parameter message.
class Xml3001 final : public XmlParameterMessage { };

#endif
