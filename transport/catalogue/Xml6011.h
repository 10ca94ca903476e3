#ifndef VESK_TRANSPORT_CATALOGUE_XML6011_H
#define VESK_TRANSPORT_CATALOGUE_XML6011_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x6011, a parameter message.
class Xml6011 final : public XmlParameterMessage { };

#endif
