#pragma once

#include "interpreter/Node.h"
#include "interpreter/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using NumericBuiltin = std::function<double(double)>;
using TextBuiltin = std::function<double(const std::string&)>;

// An error that stops the evaluation of a script.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// When the condition is false: writes the message and a line break to
// standard error and raises it as a ScriptError.
void throwScriptError(bool condition, const std::string& message);

// What a builtin call yields when the builtin raises.
constexpr double scriptErrorValue = -5500000256.0;

bool nearlyEqual(double a, double b);
// The number test, then a "%lf" conversion of the word.
bool parseDouble(std::string_view word, double& number);
void splitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& pieces);
int replaceAll(std::string& text, const std::string& needle, const std::string& replacement);

// Evaluates the tree of one script with the builtins registered for the run.
class Environment {
public:
    // Bounds that keep a hostile script from exhausting the stack or memory
    // or from running for ever.
    static constexpr int maxDepth = 10000;
    static constexpr std::size_t maxNodes = 1000000;
    static constexpr std::size_t maxTextBytes = 16u << 20;
    static constexpr std::size_t maxSteps = 10000000;

    // A name already present keeps its first function.
    void addBinding(const std::string& name, NumericBuiltin function);
    void addBinding(const std::string& name, TextBuiltin function);

    Value eval(Node* node);
    Value applyOperator(std::string_view op, const std::vector<Value>& operands);
    Value evalIf(Node* node);
    void evalDefine(Node* node);
    void evalLambda(Node* node);
    void evalExtern(Node* node);
    Value call(Node* node);

private:
    Value callBuiltin(Node* node);
    Value callLambda(Node* node, const Binding& binding);
    Value add(const Value& a, const Value& b);

    std::map<std::string, NumericBuiltin, std::less<>> numeric_;
    std::map<std::string, TextBuiltin, std::less<>> text_;
    int depth_ = 0;
    std::uintptr_t stackLimit_ = 0;
    std::size_t steps_ = 0;
    std::size_t textBytes_ = 0;
};
