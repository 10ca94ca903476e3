#pragma once

#include <string>

// Rejects scripts with unbalanced parentheses or quotes; the messages go to
// standard output.
class SyntaxChecker {
public:
    // 0 when both checks pass, else the first failing result (parentheses first).
    int check(const std::string& script) const;

    static int checkParentheses(const std::string& script);
    static int checkQuotes(const std::string& script);
};
