#ifndef VESK_TRANSPORT_CATALOGUE_XML5005_H
#define VESK_TRANSPORT_CATALOGUE_XML5005_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x5005, a parameter message.
class Xml5005 final : public XmlParameterMessage { };

#endif
