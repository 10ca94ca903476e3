#pragma once

#include <memory>
#include <string>

// A script value: nothing, a number or a text. Texts are shared, so copying a
// value never copies its characters.
class Value {
public:
    enum Kind { None = 0, Number = 1, Text = 2 };

    Value() = default;
    explicit Value(double number);
    explicit Value(std::string text);
    Value(const Value& other) = default;
    // Assigning a value of kind None changes only the kind.
    Value& operator=(const Value& other);

    int kind = None;
    double number = 0;

    const std::string& text() const;

private:
    std::shared_ptr<const std::string> text_;
};
