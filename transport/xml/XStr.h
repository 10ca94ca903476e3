#ifndef VESK_TRANSPORT_XSTR_H
#define VESK_TRANSPORT_XSTR_H

// Included only by the transport's XML sources: it pulls in the XML library.
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include <string>

// One UTF-8 text converted to the XML library's 16-bit text for one call.
class XStr {
public:
    explicit XStr(const std::string& text)
    {
        XERCES_CPP_NAMESPACE::TranscodeFromStr wide(
            reinterpret_cast<const XMLByte*>(text.data()), text.size(), "UTF-8");
        _unicodeForm = XERCES_CPP_NAMESPACE::XMLString::replicate(wide.str());
    }
    ~XStr() { XERCES_CPP_NAMESPACE::XMLString::release(&_unicodeForm); }
    XStr(const XStr&) = delete;
    XStr& operator=(const XStr&) = delete;

    const XMLCh* unicodeForm() const { return _unicodeForm; }

private:
    XMLCh* _unicodeForm = nullptr;
};

#endif
