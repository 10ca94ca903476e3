#ifndef VESK_TRANSPORT_CATALOGUE_XML3213_H
#define VESK_TRANSPORT_CATALOGUE_XML3213_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3213, a parameter message.
class Xml3213 final : public XmlParameterMessage { };

#endif
