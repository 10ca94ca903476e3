/*
 * Builds, serializes and parses the message documents that subclasses complete with their own
 * body. createDocument() lays out the root, header and message elements, calls buildBody() for the
 * rest and turns the tree into UTF-8 text. parseFromMemory() goes the other way: a restricted
 * parser reads the text, walkHeader() finds the message elements and parseBody() gets their
 * children. A subclass has to call initializeXerces() before any XML work and terminateXerces()
 * when done. The parameter lists held here are owned by the object.
 */
#include "transport/xml/xmlBase.h"

#include "common/Logger.h"
#include "transport/xml/XStr.h"
#include "transport/xml/XmlWalk.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/StdOutFormatTarget.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdio>
#include <iostream>
#include <memory>

XERCES_CPP_NAMESPACE_USE

namespace {

// Thrown when a document carries a document type declaration or nests too deep.
struct DocumentRefused { };

// Messages nest five levels; anything much deeper is refused early.
const int kMaxDepth = 64;

// A parser that refuses any document type declaration, so no DTD, internal
// entity or external entity is ever read, and bounds the nesting depth.
class GuardedParser : public XercesDOMParser {
public:
    GuardedParser()
    {
        setValidationScheme(Val_Never);
        setDoNamespaces(true);
        setLoadExternalDTD(false);
        setDisableDefaultEntityResolution(true);
        setCreateEntityReferenceNodes(false);
        _security.setEntityExpansionLimit(16);
        // The parser keeps this pointer, so the limits have to be a member and not a local.
        setSecurityManager(&_security);
    }
    void doctypeDecl(
        const DTDElementDecl&, const XMLCh* const, const XMLCh* const, const bool, const bool) override
    {
        // The exception leaves parse() and ends in the caller's catch-all, so the text counts as
        // failed.
        throw DocumentRefused();
    }
    void startElement(const XMLElementDecl& decl, const unsigned int urlId, const XMLCh* const prefix,
        const RefVectorOf<XMLAttr>& attrs, const XMLSize_t attrCount, const bool isEmpty,
        const bool isRoot) override
    {
        // The 64th nested element passes and the 65th throws, before the base adds a node for it.
        if (++_depth > kMaxDepth)
            throw DocumentRefused();
        // For an empty element the base calls endElement() itself, which brings the depth back
        // down.
        XercesDOMParser::startElement(decl, urlId, prefix, attrs, attrCount, isEmpty, isRoot);
    }
    void endElement(const XMLElementDecl& decl, const unsigned int urlId, const bool isRoot,
        const XMLCh* const prefix) override
    {
        --_depth;
        XercesDOMParser::endElement(decl, urlId, isRoot, prefix);
    }

private:
    SecurityManager _security;
    // Not reset after a refused text, so each text gets a new parser.
    int _depth = 0;
};

// Parses text into the parser; false (logged) on any failure.
bool parseText(GuardedParser& parser, const std::string& text)
{
    // A text of exactly the limit is accepted; the check comes before any parsing work.
    if (text.size() > xmlBase::kMaxDocumentSize) {
        VESK_LOG_ERROR("XML text of %zu bytes refused\n", text.size());
        return false;
    }
    // False leaves the buffer with the string, so the text must stay unchanged until parse()
    // returns.
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "dummy", false);
    try {
        parser.parse(source);
    } catch (const XMLException& e) {
        VESK_LOG_ERROR("Exception message is=(%s)\n", xmlBase::toText(e.getMessage()).c_str());
        return false;
    } catch (const DOMException& e) {
        VESK_LOG_ERROR("Exception message is=(%s)\n", xmlBase::toText(e.getMessage()).c_str());
        return false;
    } catch (...) {
        // DocumentRefused arrives here, and so do the SAX exceptions for malformed text, which are
        // not XMLExceptions.
        VESK_LOG_ERROR("Unexpected Exception \n");
        return false;
    }
    return true;
}

} // namespace

xmlBase::xmlBase() = default;

xmlBase::~xmlBase()
{
    delete _receivedList;
    delete _outgoingList;
    delete _paramIds;
}

// The library counts its Initialize() calls, so several messages can exist at once as long as each
// success is matched by one Terminate(). After a failure _initialized stays false and the matching
// Terminate() is skipped.
void xmlBase::initializeXerces()
{
    try {
        XMLPlatformUtils::Initialize();
        _initialized = true;
    } catch (const XMLException& e) {
        std::cout << "Error during initialization! :\n" << toText(e.getMessage()) << "\n";
    }
}

void xmlBase::terminateXerces()
{
    // Only an object that counted itself in counts itself out.
    if (_initialized) {
        _initialized = false;
        try {
            XMLPlatformUtils::Terminate();
        } catch (const XMLException& e) {
            std::cerr << "XML ttolkit teardown error: " << toText(e.getMessage()) << "\n";
        }
    }
    delete _outgoingList;
    // Nulled so that the destructor does not delete it again.
    _outgoingList = nullptr;
}

std::string xmlBase::toText(const XMLCh* text)
{
    if (!text)
        return std::string();
    TranscodeToStr utf8(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

std::string xmlBase::textContent(DOMElement* element)
{
    // Joins the text of all descendants, not just the direct text nodes.
    return element ? toText(element->getTextContent()) : std::string();
}

// Gives the name as written, including a prefix: a root tagged v:Name does not equal Name.
std::string xmlBase::tagName(DOMElement* element)
{
    return element ? toText(element->getTagName()) : std::string();
}

void xmlBase::setAttribute(DOMElement* element, const std::string& name, const std::string& value)
{
    element->setAttribute(XStr(name).unicodeForm(), XStr(value).unicodeForm());
}

// Failures while building are told apart by code: 4 without a DOM implementation, 5 when memory
// runs out, 2 for a DOM error and 3 for anything else thrown. Serializing comes last, so after
// these codes the output still has its earlier text.
int xmlBase::createDocument(std::string& out)
{
    DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(XStr("Core").unicodeForm());
    if (!impl) {
        VESK_LOG_ERROR("Requested implementation is not supported\n");
        return 4;
    }
    DOMDocument* doc = nullptr;
    int result = 0;
    try {
        doc = impl->createDocument(nullptr, XStr(_rootName).unicodeForm(), nullptr);
        DOMElement* root = doc->getDocumentElement();
        setAttribute(root, _namespaceName, _namespaceValue);

        DOMElement* header = doc->createElement(XStr(_headerName).unicodeForm());
        setAttribute(header, _versionName, _versionValue);
        setAttribute(header, _groupName, _groupValue);
        root->appendChild(header);

        DOMElement* message = doc->createElement(XStr(_messageName).unicodeForm());
        setAttribute(message, _messageIDName, _messageIDValue);
        setAttribute(message, _messageTypeName, _messageTypeValue);
        setAttribute(message, _messageNameName, _messageNameValue);
        header->appendChild(message);

        // The message is already in the tree, so the subclass only appends its blocks to it.
        buildBody(doc, message);
        doc->setXmlStandalone(true);
        serialize(impl, doc, out);
    } catch (const OutOfMemoryException&) {
        VESK_LOG_ERROR("Unexpected OutOfMemoryException \n");
        result = 5;
    } catch (const DOMException& e) {
        VESK_LOG_ERROR("DOMException code is  %d \n", static_cast<int>(e.code));
        result = 2;
    } catch (...) {
        VESK_LOG_ERROR("An error occurred creating the document\n");
        result = 3;
    }
    // Releasing the document frees every node made from it; no element pointer may be used
    // afterwards.
    if (doc)
        doc->release();
    return result;
}

int xmlBase::serialize(DOMImplementation* impl, DOMDocument* doc, std::string& out)
{
    DOMLSSerializer* serializer = nullptr;
    int result = 0;
    try {
        serializer = static_cast<DOMImplementationLS*>(impl)->createLSSerializer();
        XMLCh* written = serializer->writeToString(doc);
        // writeToString() gives 16-bit text that its caller has to release, so the UTF-8 copy is
        // made first.
        std::string text = toText(written);
        XMLString::release(&written);
        out = text;
        // The declaration still names UTF-16 although the text is now UTF-8. After version 1.0 the
        // encoding name starts at position 30, so characters 0 to 29 and those from 36 on are
        // kept. Just the first match changes; a later UTF-16 in a value stays.
        size_t at = out.find("UTF-16");
        if (at != std::string::npos)
            out = out.substr(0, at) + "UTF-8" + out.substr(at + 6);
    } catch (const XMLException& e) {
        std::cout << "Exception message is: \n" << toText(e.getMessage()) << "\n";
        result = -1;
    } catch (const DOMException& e) {
        std::cout << "Exception message is: \n" << toText(e.getMessage()) << "\n";
        result = -1;
    } catch (...) {
        std::cout << "Unexpected Exception \n";
        result = -1;
    }
    if (serializer)
        serializer->release();
    return result;
}

// Returns -1 for a text that fails to parse, has another root or throws during the walk, and 0
// otherwise, even when no header or message is found.
int xmlBase::parseFromMemory(const std::string& text)
{
    GuardedParser parser;
    HandlerBase handler;
    // This handler throws on fatal errors, which turns malformed text into a caught exception.
    parser.setErrorHandler(&handler);
    if (!parseText(parser, text))
        return -1;

    // The parser owns the document, so its elements are usable only until this method returns;
    // what is kept has to be copied into strings.
    DOMDocument* doc = parser.getDocument();
    DOMElement* root = doc ? doc->getDocumentElement() : nullptr;
    if (!root) {
        VESK_LOG_ERROR("empty XML documen\n");
        return -1;
    }
    if (tagName(root) != _rootName)
        return -1;
    readAttribute(root, _namespaceName, _namespaceValue);
    VESK_LOG_INFO("%s\n", _rootName.c_str());

    try {
        walkHeader(root);
    } catch (...) {
        VESK_LOG_ERROR("Unexpected Exception \n");
        return -1;
    }
    return 0;
}

// Visits every matching header and message in document order. With several, parseBody() runs once
// for each message and the attributes of the last one remain.
void xmlBase::walkHeader(DOMElement* root)
{
    for (DOMNode* node = root->getFirstChild(); node; node = node->getNextSibling()) {
        if (node->getNodeType() != DOMNode::ELEMENT_NODE)
            continue;
        DOMElement* header = static_cast<DOMElement*>(node);
        if (tagName(header) != _headerName)
            continue;
        VESK_LOG_INFO("%s\n", _headerName.c_str());
        readAttribute(header, _versionName, _versionValue);
        readAttribute(header, _groupName, _groupValue);
        for (DOMNode* child = header->getFirstChild(); child; child = child->getNextSibling()) {
            if (child->getNodeType() != DOMNode::ELEMENT_NODE)
                continue;
            DOMElement* message = static_cast<DOMElement*>(child);
            if (tagName(message) != _messageName)
                continue;
            VESK_LOG_INFO("%s\n", _messageName.c_str());
            readAttribute(message, _messageIDName, _messageIDValue);
            readAttribute(message, _messageTypeName, _messageTypeValue);
            readAttribute(message, _messageNameName, _messageNameValue);
            DOMNodeList* children = message->getChildNodes();
            if (children)
                parseBody(children);
            else
                VESK_LOG_INFO("DOMNodeList is NULL\n");
        }
    }
}

void xmlBase::readAttribute(DOMElement* element, const std::string& name, std::string& out)
{
    // Cleared before the lookup, so absent and empty look alike to the caller. The name must not
    // be the same string as the output.
    out.clear();
    XStr attr(name);
    if (element && element->hasAttribute(attr.unicodeForm()))
        out = toText(element->getAttribute(attr.unicodeForm()));
}

void xmlBase::setParamList(VeskParamList* list)
{
    // Setting the same list again must not delete it. Otherwise the old list is freed and the new
    // one, which may be null, belongs to this object.
    if (list == _outgoingList)
        return;
    delete _outgoingList;
    _outgoingList = list;
}

void xmlBase::setParamIds(std::vector<std::string>* ids)
{
    // Same ownership rule as for the parameter list: the vector must come from new and is freed
    // here.
    if (ids == _paramIds)
        return;
    delete _paramIds;
    _paramIds = ids;
}

void xmlBase::readProperties(DOMElement* block, const std::vector<AttributeRef>& attributes)
{
    size_t count = block->getChildNodes()->getLength();
    VESK_LOG_INFO("Level4 size= %zu\n", count);
    // Once the block has a child node, even whitespace, the values stay as they were; otherwise
    // absent attributes become empty.
    if (count == 0) {
        for (const AttributeRef& attribute : attributes)
            readAttribute(block, attribute.name, attribute.value);
    }
}

void xmlBase::setAttributes(DOMElement* element, const std::vector<AttributeRef>& attributes)
{
    for (const AttributeRef& attribute : attributes)
        setAttribute(element, attribute.name, attribute.value);
}

void xmlBase::appendParams(DOMDocument* doc, DOMElement* message, const VeskParamList* list,
    const std::string& elementName, bool skipIncomplete)
{
    // Appended in every case, so a null or empty list still gives an empty block.
    DOMElement* params = createElement(doc, _paramsName);
    if (list) {
        for (const VeskParam* param : list->list) {
            // With id 5 and no value, skipIncomplete leaves the parameter out; without it the
            // element is written with empty text.
            if (skipIncomplete && (param->getParamID().empty() || param->getUIName().empty()))
                continue;
            params->appendChild(
                addElementWithAttributes(doc, elementName, _idName, param->getParamID(), param->getUIName()));
        }
    }
    message->appendChild(params);
}

void xmlBase::readParams(DOMElement* block, VeskParamList* list, bool anyName, const char* logFormat)
{
    forEachChildElement(block, [&](DOMElement* param) {
        if (!anyName && tagName(param) != _paramName)
            return;
        std::string id;
        readAttribute(param, _idName, id);
        std::string value = textContent(param);
        // The format has to take exactly two strings, id first and then value.
        VESK_LOG_INFO(logFormat, id.c_str(), value.c_str());
        list->push(new VeskParam(id, value));
    });
}

// Returns a detached element, or null without a document; the caller places it in the tree.
DOMElement* xmlBase::addElementWithAttribute(
    DOMDocument* doc, const std::string& name, const std::string& attrName, const std::string& attrValue)
{
    DOMElement* element = createElement(doc, name);
    if (element)
        setAttribute(element, attrName, attrValue);
    return element;
}

DOMElement* xmlBase::addElementWithAttributes(DOMDocument* doc, const std::string& name,
    const std::string& attrName, const std::string& attrValue, const std::string& text)
{
    DOMElement* element = addElementWithAttribute(doc, name, attrName, attrValue);
    if (element)
        element->appendChild(doc->createTextNode(XStr(text).unicodeForm()));
    return element;
}

DOMElement* xmlBase::createElement(DOMDocument* doc, const std::string& name)
{
    return doc ? doc->createElement(XStr(name).unicodeForm()) : nullptr;
}

DOMElement* xmlBase::createElementWithText(DOMDocument* doc, const std::string& name, const std::string& text)
{
    DOMElement* element = createElement(doc, name);
    if (element)
        element->appendChild(doc->createTextNode(XStr(text).unicodeForm()));
    return element;
}

// The append variants put the new element under the document's root, after what is already there.
DOMElement* xmlBase::appendElementWithAttribute(
    DOMDocument* doc, const std::string& name, const std::string& attrName, const std::string& attrValue)
{
    DOMElement* element = addElementWithAttribute(doc, name, attrName, attrValue);
    if (element)
        doc->getDocumentElement()->appendChild(element);
    return element;
}

DOMElement* xmlBase::appendElementWithText(DOMDocument* doc, const std::string& name, const std::string& text)
{
    DOMElement* element = createElementWithText(doc, name, text);
    if (element)
        doc->getDocumentElement()->appendChild(element);
    return element;
}

DOMElement* xmlBase::appendElementWithAttributeAndText(DOMDocument* doc, const std::string& name,
    const std::string& attrName, const std::string& attrValue, const std::string& text)
{
    DOMElement* element = addElementWithAttributes(doc, name, attrName, attrValue, text);
    if (element)
        doc->getDocumentElement()->appendChild(element);
    return element;
}

namespace {

int writePretty(DOMImplementation* impl, DOMDocument* doc, XMLFormatTarget& target)
{
    DOMLSSerializer* serializer = nullptr;
    DOMLSOutput* output = nullptr;
    int result = 0;
    try {
        DOMImplementationLS* ls = static_cast<DOMImplementationLS*>(impl);
        serializer = ls->createLSSerializer();
        // Indenting is optional in a serializer, so support is tested before it is set.
        if (serializer->getDomConfig()->canSetParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true))
            serializer->getDomConfig()->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
        output = ls->createLSOutput();
        // The output borrows the target, so the caller keeps it alive during the write.
        output->setByteStream(&target);
        serializer->write(doc, output);
    } catch (const XMLException& e) {
        std::cout << "Exception message is: \n" << xmlBase::toText(e.getMessage()) << "\n";
        result = -1;
    } catch (const DOMException& e) {
        std::cout << "Exception message is: \n" << xmlBase::toText(e.getMessage()) << "\n";
        result = -1;
    } catch (...) {
        std::cout << "Unexpected Exception \n";
        result = -1;
    }
    // Reached after success and failure alike; what was not created is still null.
    if (output)
        output->release();
    if (serializer)
        serializer->release();
    return result;
}

} // namespace

int xmlBase::writeToFile(DOMImplementation* impl, DOMDocument* doc, const std::string& fileName)
{
    try {
        // Opening the file can throw, and that happens outside the handlers in writePretty().
        LocalFileFormatTarget target(fileName.c_str());
        return writePretty(impl, doc, target);
    } catch (const XMLException& e) {
        std::cout << "Exception message is: \n" << toText(e.getMessage()) << "\n";
    } catch (...) {
        std::cout << "Unexpected Exception \n";
    }
    return -1;
}

int xmlBase::writeToStdout(DOMImplementation* impl, DOMDocument* doc)
{
    StdOutFormatTarget target;
    return writePretty(impl, doc, target);
}

// Each path returns 0; the result is in _namespaceValue, which a failed parse leaves unchanged.
// The root's name need not match, and it is printed only if it does.
int xmlBase::readRootNamespace(const std::string& text)
{
    GuardedParser parser;
    HandlerBase handler;
    parser.setErrorHandler(&handler);
    if (text.size() > kMaxDocumentSize) {
        std::cout << "Unexpected Exception \n";
        return 0;
    }
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "dummy", false);
    try {
        parser.parse(source);
    } catch (const XMLException& e) {
        std::cout << "Exception message is:[" << toText(e.getMessage()) << "]\n";
        return 0;
    } catch (...) {
        std::cout << "Unexpected Exception \n";
        return 0;
    }
    DOMDocument* doc = parser.getDocument();
    DOMElement* root = doc ? doc->getDocumentElement() : nullptr;
    if (!root) {
        std::cout << "empty XML documen\n";
        return 0;
    }
    if (tagName(root) == _rootName)
        std::cout << _rootName << "\n";
    readAttribute(root, _namespaceName, _namespaceValue);
    return 0;
}
