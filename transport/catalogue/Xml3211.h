#ifndef VESK_TRANSPORT_CATALOGUE_XML3211_H
#define VESK_TRANSPORT_CATALOGUE_XML3211_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3211, a parameter message.
class Xml3211 final : public XmlParameterMessage { };

#endif
