/*
 * Builds the tree with a cursor that starts at the root: an opening parenthesis moves it to a new
 * child, a closing one back to the parent. A word goes to the cursor's node if that has no type
 * yet, else to a new child. For "(+ 1 2)" the root becomes a List, its child the Operator "+", and
 * 1 and 2 become Number children of that operator.
 */
#include "interpreter/Parser.h"

#include "interpreter/Node.h"

#include <array>

namespace {
constexpr std::array<std::string_view, 12> operatorTexts { "*", "+", "-", "/", "<", ">", "!=", "==", "&&",
    "||", ">=", "<=" };
}

bool isNumber(std::string_view word)
{
    if (word.empty())
        return false;
    std::size_t i = word[0] == '+' || word[0] == '-' ? 1 : 0;
    for (; i < word.size(); ++i) {
        if ((word[i] < '0' || word[i] > '9') && word[i] != '.')
            return false;
    }
    return true;
}

int Parser::classify(std::string_view word)
{
    // Operators come before the number test because isNumber() accepts a lone "+" or "-".
    for (std::string_view op : operatorTexts) {
        if (word == op)
            return Node::Operator;
    }
    if (isNumber(word))
        return Node::Number;
    if (word == "if")
        return Node::Conditional;
    if (word == "define")
        return Node::VariableDef;
    if (word == "lambda")
        return Node::LambdaDef;
    if (word == "extern")
        return Node::Extern;
    if (word.empty())
        return Node::List;
    return Node::Symbol;
}

void Parser::setTokens(const std::vector<std::string_view>& tokens)
{
    tokens_ = tokens;
}

void Parser::parse(Node* root)
{
    Node* current = root;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        const std::string_view token = tokens_[i];
        if (token == "(") {
            if (current->type == Node::Untyped)
                current->type = Node::List;
            current = current->addChild();
        } else if (token == ")") {
            // A ")" at the root has nowhere to go; the tree stays as it is.
            if (current->parent)
                current = current->parent;
        } else if (token == "\"") {
            // The tokenizer puts the contents right after the opening quote, so they are taken
            // here as they are: the text "if" stays a String and is not classified.
            if (inString_ == 0 && i + 1 < tokens_.size()) {
                Node* string = current->addChild();
                string->type = Node::String;
                string->text = tokens_[++i];
            }
            // Flips between 0 and 1, so the closing quote adds no node.
            inString_ = !inString_;
        } else if (current->type != Node::Untyped) {
            Node* child = current->addChild();
            child->text = token;
            child->type = classify(token);
        } else {
            current->text = token;
            current->type = classify(token);
        }
    }
    tokens_.clear();
}
