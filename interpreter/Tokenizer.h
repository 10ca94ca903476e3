#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Cuts a script into tokens: "(", ")", the quote token, string contents and
// words. Tokens are views into the script text.
class Tokenizer {
public:
    // Empties the list, then appends the tokens of the text; returns 0.
    int tokenize(const std::string& script, std::vector<std::string_view>& tokens);

private:
    enum State { Between = 0, InWord = 1, InString = 2 };
    // Kept from one call to the next.
    int state_ = Between;
};
