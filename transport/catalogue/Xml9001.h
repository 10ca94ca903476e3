#ifndef VESK_TRANSPORT_CATALOGUE_XML9001_H
#define VESK_TRANSPORT_CATALOGUE_XML9001_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x9001, a parameter message.
class Xml9001 final : public XmlParameterMessage { };

#endif
