#ifndef VESK_TRANSPORT_CATALOGUE_XML7024_H
#define VESK_TRANSPORT_CATALOGUE_XML7024_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x7024, a parameter message.
class Xml7024 final : public XmlParameterMessage { };

#endif
