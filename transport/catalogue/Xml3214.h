#ifndef VESK_TRANSPORT_CATALOGUE_XML3214_H
#define VESK_TRANSPORT_CATALOGUE_XML3214_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3214, a parameter message.
class Xml3214 final : public XmlParameterMessage { };

#endif
