/*
 * Counts parentheses and quotes before a script is tokenized and prints what does not pair up. A
 * stack of open positions lets the message name the places.
 */
#include "interpreter/SyntaxChecker.h"

#include <cstddef>
#include <iostream>
#include <sstream>
#include <vector>

int SyntaxChecker::check(const std::string& script) const
{
    // Both checks run before either result is used, so a script failing both prints both messages.
    int parentheses = checkParentheses(script);
    int quotes = checkQuotes(script);
    return parentheses < 0 ? parentheses : quotes;
}

int SyntaxChecker::checkParentheses(const std::string& script)
{
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '(') {
            open.push_back(i);
        } else if (script[i] == ')') {
            if (open.empty()) {
                std::cout << "Unbalanced parenthesis at position " << i << ".\n";
                return -1;
            }
            open.pop_back();
        }
    }
    // What is left was never closed: "(()" leaves position 0, since the ")" took the inner one.
    if (open.empty())
        return 0;
    std::ostringstream message;
    message << "Unterminated parenthesis at position ";
    for (std::size_t position : open)
        message << position << ", ";
    message << "\n";
    std::cout << message.str();
    return -1;
}

int SyntaxChecker::checkQuotes(const std::string& script)
{
    std::size_t quotes = 0;
    for (char c : script)
        quotes += c == '"';
    if (quotes % 2 == 0)
        return 0;
    std::cout << "Error. Unbalanced quotes.\n";
    return -1;
}
