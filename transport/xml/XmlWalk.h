#ifndef VESK_TRANSPORT_XMLWALK_H
#define VESK_TRANSPORT_XMLWALK_H

// Included only by the transport's XML sources.
#include <xercesc/dom/DOM.hpp>

// Calls f(element) for every element node of a child-node list, in document
// order. Walks siblings: indexing the list costs a walk per item.
template <typename F> void forEachElement(XERCES_CPP_NAMESPACE::DOMNodeList* nodes, F f)
{
    XERCES_CPP_NAMESPACE::DOMNode* node = nodes ? nodes->item(0) : nullptr;
    for (; node; node = node->getNextSibling()) {
        if (node->getNodeType() == XERCES_CPP_NAMESPACE::DOMNode::ELEMENT_NODE)
            f(static_cast<XERCES_CPP_NAMESPACE::DOMElement*>(node));
    }
}

// The same over the children of an element.
template <typename F> void forEachChildElement(XERCES_CPP_NAMESPACE::DOMElement* parent, F f)
{
    forEachElement(parent->getChildNodes(), f);
}

inline bool hasNoChildNode(XERCES_CPP_NAMESPACE::DOMElement* element)
{
    return element->getFirstChild() == nullptr;
}

#endif
