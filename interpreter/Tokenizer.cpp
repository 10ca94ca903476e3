/*
 * Walks the text once with three states: between tokens, in a word and in a string. The variable
 * start marks where the current word or string began. For (f "a b") the tokens are the
 * parenthesis, f, a quote, a b with its blank, a quote and the closing parenthesis.
 */
#include "interpreter/Tokenizer.h"

namespace {
bool isWhitespace(char c)
{
    return c == '\t' || c == '\n' || c == ' ';
}
bool isDelimiter(char c)
{
    return c == '(' || c == ')';
}
}

int Tokenizer::tokenize(const std::string& script, std::vector<std::string_view>& tokens)
{
    tokens.clear();
    const std::string_view text(script);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (state_) {
        case Between:
            if (isDelimiter(c)) {
                tokens.push_back(text.substr(i, 1));
            } else if (c == '"') {
                tokens.push_back(text.substr(i, 1));
                start = i + 1;
                state_ = InString;
            } else if (!isWhitespace(c)) {
                start = i;
                state_ = InWord;
            }
            break;
        case InWord:
            // The character that ends a word is a token of its own unless it is whitespace.
            if (isDelimiter(c) || isWhitespace(c) || c == '"') {
                tokens.push_back(text.substr(start, i - start));
                state_ = Between;
                if (isDelimiter(c)) {
                    tokens.push_back(text.substr(i, 1));
                } else if (c == '"') {
                    tokens.push_back(text.substr(i, 1));
                    start = i + 1;
                    state_ = InString;
                }
            }
            break;
        default:
            if (c == '"') {
                // An empty string still gives an empty token, so the parser finds contents between
                // the two quotes.
                tokens.push_back(text.substr(start, i - start));
                tokens.push_back(text.substr(i, 1));
                state_ = Between;
            }
            break;
        }
    }
    return 0;
}
