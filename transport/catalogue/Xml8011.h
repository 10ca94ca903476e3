#ifndef VESK_TRANSPORT_CATALOGUE_XML8011_H
#define VESK_TRANSPORT_CATALOGUE_XML8011_H

#include "transport/catalogue/XmlParameterMessage.h"

// Catalogue message 0x8011, a parameter message.
class Xml8011 final : public XmlParameterMessage { };

#endif
