#ifndef VESK_TRANSPORT_CATALOGUE_XML5016_H
#define VESK_TRANSPORT_CATALOGUE_XML5016_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x5016, a parameter message.
class Xml5016 final : public XmlParameterMessage { };

#endif
