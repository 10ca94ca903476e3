#ifndef VESK_TRANSPORT_CATALOGUE_XML3215_H
#define VESK_TRANSPORT_CATALOGUE_XML3215_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3215, a parameter message.
class Xml3215 final : public XmlParameterMessage { };

#endif
