#ifndef VESK_TRANSPORT_XMLBASE_H
#define VESK_TRANSPORT_XMLBASE_H

#include "transport/xml/VeskParam.h"
#include "transport/xml/XmlForward.h"

#include <string>
#include <vector>

// The abstract base of every XML message: the three header levels, building a
// document around the message's body and parsing a received text back.
class xmlBase {
public:
    // Texts longer than this are refused unparsed.
    static const size_t kMaxDocumentSize = 1024 * 1024;

    xmlBase();
    virtual ~xmlBase();
    xmlBase(const xmlBase&) = delete;
    xmlBase& operator=(const xmlBase&) = delete;

    virtual int parseBody(XERCES_CPP_NAMESPACE::DOMNodeList* children) = 0;
    virtual int buildBody(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message)
        = 0;

    void initializeXerces();
    void terminateXerces();

    // 0 written; 2 DOM exception; 3 other exception; 4 no implementation; 5 out of memory.
    int createDocument(std::string& out);
    // 0, or -1 for malformed, refused or foreign text (nothing then changes).
    int parseFromMemory(const std::string& text);
    int serialize(XERCES_CPP_NAMESPACE::DOMImplementation* impl, XERCES_CPP_NAMESPACE::DOMDocument* doc,
        std::string& out);
    void readAttribute(XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& name, std::string& out);

    void setMessageID(const std::string& value) { _messageIDValue = value; }
    std::string getMessageID() const { return _messageIDValue; }
    void setMessageType(const std::string& value) { _messageTypeValue = value; }
    std::string getMessageType() const { return _messageTypeValue; }
    void setMessageName(const std::string& value) { _messageNameValue = value; }
    std::string getMessageName() const { return _messageNameValue; }
    void setTargetNamespace(const std::string& value) { _namespaceValue = value; }
    std::string getTargetNamespace() const { return _namespaceValue; }
    void setVersion(const std::string& value) { _versionValue = value; }
    std::string getVersion() const { return _versionValue; }
    void setGroup(const std::string& value) { _groupValue = value; }
    std::string getGroup() const { return _groupValue; }

    // Takes ownership of the list; the earlier outgoing list is deleted.
    void setParamList(VeskParamList* list);
    // The received list (borrowed), or null.
    VeskParamList* getParamList() const { return _receivedList; }
    // Takes ownership of the id list.
    void setParamIds(std::vector<std::string>* ids);

    XERCES_CPP_NAMESPACE::DOMElement* addElementWithAttribute(XERCES_CPP_NAMESPACE::DOMDocument* doc,
        const std::string& name, const std::string& attrName, const std::string& attrValue);
    XERCES_CPP_NAMESPACE::DOMElement* addElementWithAttributes(XERCES_CPP_NAMESPACE::DOMDocument* doc,
        const std::string& name, const std::string& attrName, const std::string& attrValue,
        const std::string& text);
    XERCES_CPP_NAMESPACE::DOMElement* createElement(
        XERCES_CPP_NAMESPACE::DOMDocument* doc, const std::string& name);
    XERCES_CPP_NAMESPACE::DOMElement* createElementWithText(
        XERCES_CPP_NAMESPACE::DOMDocument* doc, const std::string& name, const std::string& text);
    XERCES_CPP_NAMESPACE::DOMElement* appendElementWithAttribute(XERCES_CPP_NAMESPACE::DOMDocument* doc,
        const std::string& name, const std::string& attrName, const std::string& attrValue);
    XERCES_CPP_NAMESPACE::DOMElement* appendElementWithText(
        XERCES_CPP_NAMESPACE::DOMDocument* doc, const std::string& name, const std::string& text);
    XERCES_CPP_NAMESPACE::DOMElement* appendElementWithAttributeAndText(
        XERCES_CPP_NAMESPACE::DOMDocument* doc, const std::string& name, const std::string& attrName,
        const std::string& attrValue, const std::string& text);
    int writeToFile(XERCES_CPP_NAMESPACE::DOMImplementation* impl, XERCES_CPP_NAMESPACE::DOMDocument* doc,
        const std::string& fileName);
    int writeToStdout(XERCES_CPP_NAMESPACE::DOMImplementation* impl, XERCES_CPP_NAMESPACE::DOMDocument* doc);
    int readRootNamespace(const std::string& text);

    // Text helpers for the message classes.
    static std::string toText(const XMLCh* text);
    static std::string textContent(XERCES_CPP_NAMESPACE::DOMElement* element);
    static std::string tagName(XERCES_CPP_NAMESPACE::DOMElement* element);
    static void setAttribute(
        XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& name, const std::string& value);

    // An attribute's name and the value it is read into or written from.
    struct AttributeRef {
        const std::string& name;
        std::string& value;
    };
    // Logs the number of the block's child nodes; when it has none, reads each
    // attribute into its value (an absent one as empty).
    void readProperties(XERCES_CPP_NAMESPACE::DOMElement* block, const std::vector<AttributeRef>& attributes);
    // Sets the attributes on the element, in list order.
    static void setAttributes(
        XERCES_CPP_NAMESPACE::DOMElement* element, const std::vector<AttributeRef>& attributes);

    // Appends a parameters block to the message: one element named elementName
    // per parameter of the list (none while the list is absent), with the id as
    // its "ParamID" and the value as its text. skipIncomplete leaves out
    // parameters without an id or a value.
    void appendParams(XERCES_CPP_NAMESPACE::DOMDocument* doc, XERCES_CPP_NAMESPACE::DOMElement* message,
        const VeskParamList* list, const std::string& elementName, bool skipIncomplete);
    // Appends to the list one parameter per "VESK_Param" child of a parameters
    // block (per child element of any name with anyName): its "ParamID" (empty
    // when absent) and its text, each logged with logFormat.
    void readParams(
        XERCES_CPP_NAMESPACE::DOMElement* block, VeskParamList* list, bool anyName, const char* logFormat);

protected:
    VeskParamList* _outgoingList = nullptr;
    VeskParamList* _receivedList = nullptr;

    std::string _rootName = "VESK_PROTOCOL";
    std::string _headerName = "VESK";
    std::string _messageName = "VESK_Message";
    std::string _namespaceName = "targetNamespace";
    std::string _namespaceValue = "http://www.vesk.example/schemas/protocols/vesk";
    std::string _versionName = "Version";
    std::string _versionValue = "1.0";
    std::string _groupName = "Group";
    std::string _groupValue = "1";
    std::string _messageIDName = "MessageID";
    std::string _messageIDValue = "N.A";
    std::string _messageTypeName = "MessageType";
    std::string _messageTypeValue = "N.A";
    std::string _messageNameName = "MessageName";
    std::string _messageNameValue = "N.A";

    std::vector<std::string>* _paramIds = nullptr;

    std::string _paramsName = "VESK_Params";
    std::string _paramName = "VESK_Param";
    std::string _idName = "ParamID";

private:
    void walkHeader(XERCES_CPP_NAMESPACE::DOMElement* root);

    bool _initialized = false;
};

#endif
