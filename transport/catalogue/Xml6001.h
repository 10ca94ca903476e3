#ifndef VESK_TRANSPORT_CATALOGUE_XML6001_H
#define VESK_TRANSPORT_CATALOGUE_XML6001_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x6001, a parameter message.
class Xml6001 final : public XmlParameterMessage { };

#endif
