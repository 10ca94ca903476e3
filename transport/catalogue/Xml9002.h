#ifndef VESK_TRANSPORT_CATALOGUE_XML9002_H
#define VESK_TRANSPORT_CATALOGUE_XML9002_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x9002, a parameter message.
class Xml9002 final : public XmlParameterMessage { };

#endif
