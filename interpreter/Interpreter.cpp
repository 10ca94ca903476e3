/*
 * Takes one script through a syntax check, the cut into tokens, the building of a tree and its
 * evaluation, each stage using what the earlier ones left in the members. The tokens and the
 * tree's texts are views into script_, so a new script makes both stale until tokenize() and
 * parse() have run again.
 */
#include "interpreter/Interpreter.h"

#include "interpreter/Node.h"
#include "interpreter/Parser.h"
#include "interpreter/SyntaxChecker.h"
#include "interpreter/Tokenizer.h"

#include <fstream>
#include <iterator>

Interpreter::Interpreter()
    : tokenizer_(std::make_unique<Tokenizer>())
    , parser_(std::make_unique<Parser>())
    , environment_(std::make_unique<Environment>())
    , checker_(std::make_unique<SyntaxChecker>())
{
}

Interpreter::~Interpreter()
{
    delete root_;
}

int Interpreter::setScript(const std::string& script)
{
    if (script.empty())
        return -1;
    script_ = script;
    return 0;
}

int Interpreter::loadScriptFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return -1;
    // The extra parentheses around the first iterator keep this line from being read as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return setScript(text);
}

void Interpreter::bindFunction(const std::string& name, NumericBuiltin function)
{
    if (environment_)
        environment_->addBinding(name, std::move(function));
}

void Interpreter::bindFunction(const std::string& name, TextBuiltin function)
{
    if (environment_)
        environment_->addBinding(name, std::move(function));
}

int Interpreter::run(double& result)
{
    throwScriptError(script_.size() <= maxScriptBytes, "Error. Script too large.");
    if (checkSyntax() < 0)
        return -1;
    if (tokenize() < 0)
        return -2;
    if (parse() < 0)
        return -3;
    return evaluate(result);
}

int Interpreter::checkSyntax()
{
    return checker_->check(script_);
}

int Interpreter::tokenize()
{
    return tokenizer_->tokenize(script_, tokens_);
}

int Interpreter::parse()
{
    // A repeated parse frees the earlier tree here; the destructor frees the last one.
    delete root_;
    root_ = new Node();
    // The parser empties its own copy of the list, so tokens() stays filled.
    parser_->setTokens(tokens_);
    parser_->parse(root_);
    return 0;
}

int Interpreter::evaluate(double& result)
{
    result = environment_->eval(root_).number;
    return 0;
}
