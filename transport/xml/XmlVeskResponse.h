/*
 * Declares the response block shared by message types that answer a request: the setters and
 * addParamResponse() fill it, then build() writes it under a parent element.
 */
#ifndef VESK_TRANSPORT_XMLVESKRESPONSE_H
#define VESK_TRANSPORT_XMLVESKRESPONSE_H

#include "transport/xml/XmlForward.h"

#include <string>
#include <vector>

// One parameter's result; the fields are plain text, and build() writes them as they are, even
// when empty.
struct ParamResponseEntry {
    std::string paramId;
    std::string paramResponseCode;
    std::string value;
};

// The response block: a code, a message and one entry per parameter.
class XmlVeskResponse {
public:
    XmlVeskResponse() = default;
    virtual ~XmlVeskResponse();

    int build(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* parent);
    // Keeps duplicates: two entries with the same id give two elements.
    void addParamResponse(const ParamResponseEntry& entry) { _entries.push_back(entry); }
    std::vector<ParamResponseEntry> getParamResponses() const { return _entries; }

    void setResponseCode(const std::string& value) { _responseCode = value; }
    std::string getResponseCode() const { return _responseCode; }
    void setResponseMessage(const std::string& value) { _responseMessage = value; }
    std::string getResponseMessage() const { return _responseMessage; }

protected:
    std::vector<ParamResponseEntry> _entries;
    // Goes out with the block unless setResponseCode() replaces it.
    std::string _responseCode = "0x01";
    std::string _responseMessage = "common message";
    std::string _responseName = "VESK_Response";
    std::string _entryName = "ParamResponse";
    std::string _entryIdName = "ParamID";
    std::string _entryCodeName = "ParamResponseCode";
};

#endif
