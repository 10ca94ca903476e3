#ifndef VESK_TRANSPORT_CATALOGUE_XML3111_H
#define VESK_TRANSPORT_CATALOGUE_XML3111_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3111, a parameter message.
class Xml3111 final : public XmlParameterMessage { };

#endif
