#ifndef VESK_TRANSPORT_CATALOGUE_XML5014_H
#define VESK_TRANSPORT_CATALOGUE_XML5014_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x5014, a parameter message.
class Xml5014 final : public XmlParameterMessage { };

#endif
