#ifndef VESK_TRANSPORT_CATALOGUE_XML3201_H
#define VESK_TRANSPORT_CATALOGUE_XML3201_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3201, a parameter message.
class Xml3201 final : public XmlParameterMessage { };

#endif
