#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

class Node;

// Builds the tree of nodes from the token list.
class Parser {
public:
    void setTokens(const std::vector<std::string_view>& tokens);
    void parse(Node* root);
    static int classify(std::string_view word);

private:
    std::vector<std::string_view> tokens_;
    int inString_ = 0;
};

// The number test: not empty and, after an optional sign, only digits and dots.
bool isNumber(std::string_view word);
