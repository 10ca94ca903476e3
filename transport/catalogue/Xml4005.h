#ifndef VESK_TRANSPORT_CATALOGUE_XML4005_H
#define VESK_TRANSPORT_CATALOGUE_XML4005_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x4005, a parameter message.
class Xml4005 final : public XmlParameterMessage { };

#endif
