#ifndef VESK_TRANSPORT_XMLFORWARD_H
#define VESK_TRANSPORT_XMLFORWARD_H

// Forward declarations of the XML library's DOM types, so that message headers
// stay light.
#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
class DOMImplementation;
class DOMNodeList;
XERCES_CPP_NAMESPACE_END

#endif
