#pragma once

#include "interpreter/Environment.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Node;
class Parser;
class SyntaxChecker;
class Tokenizer;

// One script and everything built from it, for one run.
class Interpreter {
public:
    // Longer scripts are refused with a script error.
    static constexpr std::size_t maxScriptBytes = 1u << 20;

    Interpreter();
    virtual ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // -1 for an empty text (the script stays as it was), else 0.
    int setScript(const std::string& script);
    // -1 when the file cannot be read or is empty, else 0.
    int loadScriptFile(const std::string& path);
    void bindFunction(const std::string& name, NumericBuiltin function);
    void bindFunction(const std::string& name, TextBuiltin function);

    // Check, tokenize, parse and evaluate. -1 when the syntax check fails,
    // else 0 with the number of the script's value in result. Script errors
    // raised by the evaluation reach the caller.
    int run(double& result);

    int checkSyntax();
    int tokenize();
    int parse();
    int evaluate(double& result);

    const std::vector<std::string_view>& tokens() const { return tokens_; }
    const Node* root() const { return root_; }

private:
    std::string script_;
    std::vector<std::string_view> tokens_;
    Node* root_ = nullptr;
    std::unique_ptr<Tokenizer> tokenizer_;
    std::unique_ptr<Parser> parser_;
    std::unique_ptr<Environment> environment_;
    std::unique_ptr<SyntaxChecker> checker_;
};
