/*
 * Evaluates a script by walking its node tree recursively and storing results on the nodes, where
 * the parent operator or call picks them up. eval() dispatches on the node type; definitions bind
 * names through the parent node, and a symbol is looked up from its own node and then read as a
 * variable, run as a builtin or expanded as a lambda. A lambda call overwrites the call node with
 * a copy of the body and evaluates it in place, so the tree changes during the run. Limits on
 * depth, steps, nodes and text raise a ScriptError.
 */
#include "interpreter/Environment.h"

#include "interpreter/Parser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <pthread.h>

void throwScriptError(bool condition, const std::string& message)
{
    if (condition)
        return;
    std::cerr << message << "\n";
    throw ScriptError(message);
}

// The tolerance is absolute: 1.0005 equals 1, 1.002 does not. Script comparisons and conditions
// both rest on it, so a condition of 0.0005 counts as zero.
bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) < 0.001;
}

bool parseDouble(std::string_view word, double& number)
{
    if (!isNumber(word))
        return false;
    // sscanf needs a terminated string, which a string_view does not promise.
    const std::string text(word);
    return std::sscanf(text.c_str(), "%lf", &number) == 1;
}

void splitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& pieces)
{
    pieces.clear();
    // An empty delimiter would be found again and again at the same position, so the loop below
    // would never end; the whole text becomes the single piece.
    if (delimiter.empty()) {
        pieces.push_back(text);
        return;
    }
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(delimiter, start)) != std::string::npos;
         start = found + delimiter.size())
        pieces.push_back(text.substr(start, found - start));
    // The rest after the last delimiter is added even when empty: "a,,b" split at "," gives "a",
    // "" and "b", and an empty text gives one empty piece.
    pieces.push_back(text.substr(start));
}

int replaceAll(std::string& text, const std::string& needle, const std::string& replacement)
{
    if (needle.empty() || needle == replacement)
        return 0;
    // Stepping over the inserted text keeps it from being searched again: "a" to "aa" turns "aba"
    // into "aabaa" and ends.
    for (std::size_t at = 0; (at = text.find(needle, at)) != std::string::npos; at += replacement.size())
        text.replace(at, needle.size(), replacement);
    return 1;
}

namespace {

// The destructor also runs when a ScriptError unwinds the stack, so the depth is back at 0 after a
// failed script and the next outermost eval() is recognised as such.
struct DepthGuard {
    explicit DepthGuard(int& depth)
        : depth(depth)
    {
        ++depth;
    }
    ~DepthGuard() { --depth; }
    int& depth;
};

// The lowest frame address evaluation may reach on this thread: a margin
// above the end of its stack, left for builtins and the frames between checks.
std::uintptr_t stackLimit()
{
    pthread_attr_t attr;
    // A limit of 0 lies below the address of a real frame, which leaves maxDepth as the nesting
    // bound when the stack cannot be queried.
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* low = nullptr;
    std::size_t size = 0;
    const int failed = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    if (failed)
        return 0;
    // An 8 MiB stack keeps 256 KiB in reserve, a 128 KiB one only 64 KiB, so a small stack still
    // has half its room for evaluation.
    const std::size_t margin = std::min<std::size_t>(256 * 1024, size / 2);
    return reinterpret_cast<std::uintptr_t>(low) + margin;
}

// Copies the children of one node below another, without recursion.
void copyChildren(const Node* from, Node* to)
{
    std::vector<std::pair<const Node*, Node*>> pending { { from, to } };
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        // The children of one source node are appended in one go, so their order survives although
        // pending nodes are taken last in, first out. Names bound on the source are not carried
        // over.
        for (const Node* child : source->children) {
            Node* copy = target->addChild();
            copy->text = child->text;
            copy->type = child->type;
            copy->evaluated = child->evaluated;
            copy->value = child->value;
            pending.emplace_back(child, copy);
        }
    }
}

// Turns uses of the parameter into already evaluated Number nodes. eval() returns the stored value
// of such a node without reading its text, so a text argument travels the same way as a numeric
// one.
void substitute(Node* top, std::string_view parameter, const Value& argument)
{
    std::vector<Node*> pending { top };
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (node->type == Node::Symbol && node->text == parameter) {
            node->type = Node::Number;
            node->evaluated = true;
            node->value = argument;
        }
        pending.insert(pending.end(), node->children.begin(), node->children.end());
    }
}

[[noreturn]] void invalidOperands(std::string_view op)
{
    throwScriptError(false, "Error. Invalid operands for:" + std::string(op));
    // throwScriptError() is not declared as never returning, so this second throw keeps the
    // [[noreturn]] promise, which add() depends on to end without a return.
    throw ScriptError("unreachable");
}

bool isComparison(std::string_view op)
{
    return op == "<" || op == ">" || op == "==" || op == "!=" || op == "<=" || op == ">=";
}

} // namespace

void Environment::addBinding(const std::string& name, NumericBuiltin function)
{
    numeric_.emplace(name, std::move(function));
}

void Environment::addBinding(const std::string& name, TextBuiltin function)
{
    text_.emplace(name, std::move(function));
}

Value Environment::eval(Node* node)
{
    DepthGuard guard(depth_);
    // The outermost call reads the stack bounds afresh, since it may run on another thread than
    // the previous one.
    if (depth_ == 1)
        stackLimit_ = stackLimit();
    if (depth_ > maxDepth || reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < stackLimit_)
        throwScriptError(false, "Error. Script nested too deeply.");
    // The count runs on for the life of the Environment; it is not reset between outermost calls.
    if (++steps_ > maxSteps)
        throwScriptError(false, "Error. Script runs too long.");

    Value result;
    switch (node->type) {
    case Node::Number: {
        if (node->evaluated)
            return node->value;
        double number = 0;
        const bool converted = parseDouble(node->text, number);
        result = Value(number);
        node->evaluated = true;
        node->value = result;
        if (!converted)
            throwScriptError(false, "Error. Invalid number:" + std::string(node->text));
        return result;
    }
    // This type and the definitions are handled ahead of the default case because their children
    // must not all be evaluated first: a conditional runs one branch, and a lambda body runs only
    // when called.
    case Node::Conditional:
        result = evalIf(node);
        break;
    case Node::LambdaDef:
        evalLambda(node);
        break;
    case Node::VariableDef:
        evalDefine(node);
        break;
    case Node::Extern:
        evalExtern(node);
        break;
    case Node::String:
        result = Value(std::string(node->text));
        break;
    default:
        // Children go first, from left to right, so that operands and arguments are ready on the
        // child nodes. For a type that is neither operator nor symbol, the value of the last child
        // is the result.
        for (std::size_t i = 0; i < node->children.size(); ++i)
            result = eval(node->children[i]);
        if (node->type == Node::Operator) {
            std::vector<Value> operands;
            operands.reserve(node->children.size());
            for (const Node* child : node->children) {
                if (!child->evaluated)
                    throwScriptError(false, "Error. Failed to evaluate operator, children not evaluted.");
                operands.push_back(child->value);
            }
            result = applyOperator(node->text, operands);
        } else if (node->type == Node::Symbol) {
            result = call(node);
        }
        break;
    }
    node->evaluated = true;
    node->value = result;
    return result;
}

Value Environment::add(const Value& a, const Value& b)
{
    if (a.kind == Value::Number && b.kind == Value::Number)
        return Value(a.number + b.number);
    if (a.kind == Value::Text && b.kind == Value::Text) {
        // Adds up the lengths of the joined results, not the memory in use: ("a" + "b") + "c" adds
        // 2 and then 3. The limit is tested before the strings are joined.
        textBytes_ += a.text().size() + b.text().size();
        if (textBytes_ > maxTextBytes)
            throwScriptError(false, "Error. Text too long.");
        return Value(a.text() + b.text());
    }
    if (a.kind != Value::None && b.kind == Value::None)
        return Value();
    invalidOperands("+");
}

Value Environment::applyOperator(std::string_view op, const std::vector<Value>& operands)
{
    const std::size_t count = operands.size();
    const bool logic = op == "&&" || op == "||";
    if (op == "+")
        throwScriptError(count == 2, "Error. Addition takes 2 operands.");
    else if (op == "-")
        throwScriptError(count == 2, "Error. Substraction takes 2 operands.");
    else if (op == "*")
        throwScriptError(count == 2, "Error. Multiplication takes 2 operands.");
    else if (op == "/")
        throwScriptError(count == 2, "Error. Division takes 2 operands:/");
    else if (logic)
        throwScriptError(count >= 2, "Error. Comparison takes at least 2 operands:" + std::string(op));
    else
        throwScriptError(count == 2, "Error. Comparison takes 2 operands:" + std::string(op));

    if (op == "+")
        return add(operands[0], operands[1]);

    // Folds from left to right: 1 && 2 && 0 gives 1 and then 0. The operands were evaluated
    // beforehand, so && and || do not skip the side effects of later ones.
    Value result = operands[0];
    for (std::size_t i = 1; i < count; ++i) {
        const Value& a = result;
        const Value& b = operands[i];
        const bool arithmetic = !logic && !isComparison(op);
        if (a.kind == Value::None && !arithmetic)
            return Value();
        if (a.kind == Value::Number && b.kind == Value::None)
            return Value();
        if (a.kind != Value::Number || b.kind != Value::Number)
            invalidOperands(op);
        const double x = a.number;
        const double y = b.number;
        double r;
        if (op == "-")
            r = x - y;
        else if (op == "*")
            r = x * y;
        else if (op == "/")
            r = x / y;
        else if (op == "<")
            r = x < y;
        else if (op == ">")
            r = x > y;
        else if (op == "<=")
            r = x < y || nearlyEqual(x, y);
        else if (op == ">=")
            r = x > y || nearlyEqual(x, y);
        else if (op == "==")
            r = nearlyEqual(x, y);
        else if (op == "!=")
            r = !nearlyEqual(x, y);
        else if (op == "&&")
            r = x != 0 && y != 0;
        else
            r = x != 0 || y != 0;
        result = Value(r);
    }
    return result;
}

// Only the chosen branch is evaluated, which is what lets a recursive lambda stop.
Value Environment::evalIf(Node* node)
{
    const std::size_t count = node->children.size();
    throwScriptError(count >= 2 && count <= 3, "Error. Conditional takes 2-3 arguments.");
    const Value condition = eval(node->children[0]);
    // A failed builtin used directly as the condition runs neither branch; its error value becomes
    // the result. Once a comparison has turned that value into 0 or 1, it is no longer recognised
    // here.
    if (condition.kind == Value::Number && nearlyEqual(condition.number, scriptErrorValue))
        return condition;
    if (condition.kind == Value::Text)
        throwScriptError(false, "Error. Conditional on a text.");
    if (condition.kind == Value::None || !nearlyEqual(condition.number, 0))
        return eval(node->children[1]);
    if (count == 3)
        return eval(node->children[2]);
    return Value();
}

void Environment::evalDefine(Node* node)
{
    throwScriptError(
        node->children.size() == 2, "Error. Variable def only takes 2 arguments." + std::string(node->text));
    Binding binding;
    binding.value = eval(node->children[1]);
    if (node->parent)
        node->parent->bindBelow(node->children[0]->text, binding);
}

void Environment::evalLambda(Node* node)
{
    if (node->children.size() < 3) {
        const std::string name = node->children.empty() ? "" : std::string(node->children[0]->text);
        throwScriptError(false, "Error. Syntax error in lambda definition: " + name);
    }
    Binding binding;
    binding.kind = Binding::Lambda;
    // The binding points at this node instead of copying it, and the body stays unevaluated as the
    // pattern for later calls. The definition therefore has to remain in the tree for as long as
    // it may be called.
    binding.lambda = node;
    if (node->parent)
        node->parent->bindBelow(node->children[0]->text, binding);
}

// Only records that the name is a builtin; callBuiltin() finds the function later. When the lookup
// meets no such binding, call() reports the symbol as undefined even if a function is registered
// under it.
void Environment::evalExtern(Node* node)
{
    throwScriptError(node->children.size() == 1, "Error. Extern takes one injected symbol.");
    Binding binding;
    binding.kind = Binding::Builtin;
    if (node->parent)
        node->parent->bindBelow(node->children[0]->text, binding);
}

Value Environment::call(Node* node)
{
    const Binding* binding = node->lookup(node->text);
    if (!binding)
        throwScriptError(false, "Undefined symbol " + std::string(node->text));
    switch (binding->kind) {
    case Binding::Variable:
        return binding->value;
    case Binding::Builtin:
        return callBuiltin(node);
    case Binding::Lambda:
        return callLambda(node, Binding(*binding));
    default:
        return Value();
    }
}

// The kind of the argument selects the table, so one name can have both a numeric and a text
// function. A call without arguments goes to the numeric one with 0, and an argument without a
// value calls nothing. An unknown name or an exception yields scriptErrorValue, and the script
// goes on.
Value Environment::callBuiltin(Node* node)
{
    throwScriptError(!node->text.empty(), "C++ binding error: Function name empty.");
    try {
        if (node->children.empty()) {
            auto found = numeric_.find(node->text);
            if (found == numeric_.end())
                return Value(scriptErrorValue);
            return Value(found->second(0));
        }
        const Value& argument = node->children[0]->value;
        if (argument.kind == Value::Number) {
            auto found = numeric_.find(node->text);
            if (found == numeric_.end())
                return Value(scriptErrorValue);
            return Value(found->second(argument.number));
        }
        if (argument.kind == Value::Text) {
            auto found = text_.find(node->text);
            if (found == text_.end())
                return Value(scriptErrorValue);
            return Value(found->second(argument.text()));
        }
        return Value();
    } catch (...) {
        return Value(scriptErrorValue);
    }
}

Value Environment::callLambda(Node* node, const Binding& binding)
{
    const std::string name(node->text);
    throwScriptError(node->children.size() < 2, "Lambdas only takes 0-1 argument: " + name);

    // A lambda whose body defines another one binds that inner name to the
    // call node, whose copied body is gone once the call returns.
    const Node* lambda = binding.lambda;
    throwScriptError(lambda && lambda->type == Node::LambdaDef && lambda->children.size() >= 3,
        "Error. Lambda no longer defined: " + name);
    bool hasArgument = false;
    Value argument;
    std::string_view parameter;
    // The argument is copied out before deleteChildren() destroys the node that holds it.
    if (!node->children.empty()) {
        hasArgument = node->children[0]->evaluated;
        argument = node->children[0]->value;
        parameter = lambda->children[1]->text;
    }

    // The call node becomes a copy of the body; it keeps its parent, so the
    // body sees the names bound where it is called.
    const Node* body = lambda->children[2];
    node->deleteChildren();
    copyChildren(body, node);
    node->type = body->type;
    node->text = body->text;
    node->evaluated = body->evaluated;
    node->value = body->value;
    // Tested after the copy, so the limit can be passed by one body before the script is stopped.
    // Nested calls keep their copies alive at the same time, which is how recursion makes the tree
    // grow.
    if (Node::liveCount() > maxNodes) {
        node->deleteChildren();
        throwScriptError(false, "Error. Script too large.");
    }

    if (!node->children.empty() && hasArgument)
        substitute(node, parameter, argument);
    const Value result = eval(node);
    // Frees the copied body once its value is known, so that calls made one after another do not
    // add up.
    node->deleteChildren();
    return result;
}
