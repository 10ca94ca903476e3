#ifndef VESK_TRANSPORT_CATALOGUE_XML3203_H
#define VESK_TRANSPORT_CATALOGUE_XML3203_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x3203, a parameter message.
class Xml3203 final : public XmlParameterMessage { };

#endif
