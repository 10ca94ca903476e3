/*
 * Owns the script tree and resolves names in it. bindBelow() files a binding in one node's scope
 * under a rising sequence number, and lookup() climbs from the parent to the root comparing those
 * numbers.
 */
#include "interpreter/Node.h"

namespace {
thread_local std::size_t liveNodes = 0;
thread_local std::uint64_t bindingSequence = 0;
}

Node::Node(Node* parent)
    : parent(parent)
{
    ++liveNodes;
}

Node::~Node()
{
    deleteChildren();
    --liveNodes;
}

Node* Node::addChild()
{
    children.push_back(new Node(this));
    return children.back();
}

std::size_t Node::deleteChildren()
{
    scope_.reset();
    std::size_t count = 0;
    std::vector<Node*> pending;
    pending.swap(children);
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        // The grandchildren move to the list before the delete, so the node's destructor finds no
        // children and a deep tree cannot exhaust the stack.
        pending.insert(pending.end(), node->children.begin(), node->children.end());
        node->children.clear();
        delete node;
        ++count;
    }
    return count;
}

void Node::bindBelow(std::string_view name, const Binding& binding)
{
    if (!scope_)
        scope_ = std::make_unique<std::unordered_map<std::string_view, Scoped>>();
    (*scope_)[name] = Scoped { binding, ++bindingSequence };
}

const Binding* Node::lookup(std::string_view name) const
{
    const Scoped* found = nullptr;
    for (const Node* node = parent; node; node = node->parent) {
        if (!node->scope_)
            continue;
        auto it = node->scope_->find(name);
        // Age decides, not distance: an outer binding with sequence 5 beats an inner one with 3.
        if (it != node->scope_->end() && (!found || it->second.sequence > found->sequence))
            found = &it->second;
    }
    return found ? &found->binding : nullptr;
}

std::size_t Node::liveCount()
{
    return liveNodes;
}
