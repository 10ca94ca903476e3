#ifndef VESK_TRANSPORT_CATALOGUE_XML8001_H
#define VESK_TRANSPORT_CATALOGUE_XML8001_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x8001, a parameter message.
class Xml8001 final : public XmlParameterMessage { };

#endif
