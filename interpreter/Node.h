#pragma once

#include "interpreter/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class Node;

// The meaning of a name: a variable, a lambda or a declared builtin.
struct Binding {
    enum Kind { Variable = 0, Lambda = 1, Builtin = 2 };
    int kind = Variable;
    Value value;
    const Node* lambda = nullptr;
};

// A node of the script tree. Texts are views into the interpreter's script,
// which outlives the tree.
//
// A definition binds its name in every node below the definition's parent.
// Instead of writing the binding into each of those nodes, the parent keeps
// it in its scope with a sequence number; a node's bindings are then those of
// its ancestors' scopes, the most recently set one winning for each name.
class Node {
public:
    enum Type {
        Untyped = 0,
        Operator = 1,
        Number = 2,
        Conditional = 3,
        Symbol = 4,
        LambdaDef = 5,
        VariableDef = 6,
        List = 7,
        Extern = 8,
        String = 9
    };

    explicit Node(Node* parent = nullptr);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Node* addChild();
    // Deletes the whole subtree below this node without recursion and drops
    // this node's scope; returns the number of nodes deleted.
    std::size_t deleteChildren();

    // Sets a binding for every node below this one.
    void bindBelow(std::string_view name, const Binding& binding);
    // The binding a name has at this node, or null.
    const Binding* lookup(std::string_view name) const;

    // Nodes alive on the calling thread.
    static std::size_t liveCount();

    Node* parent;
    std::string_view text;
    std::vector<Node*> children;
    int type = Untyped;
    bool evaluated = false;
    Value value;

private:
    struct Scoped {
        Binding binding;
        std::uint64_t sequence;
    };
    std::unique_ptr<std::unordered_map<std::string_view, Scoped>> scope_;
};
