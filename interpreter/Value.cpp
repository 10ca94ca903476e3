/*
 * Builds and copies values; kind tells which field counts, as assignment leaves the other one with
 * its old content.
 */
#include "interpreter/Value.h"

Value::Value(double number)
    : kind(Number)
    , number(number)
{
}

Value::Value(std::string text)
    : kind(Text)
    , text_(std::make_shared<const std::string>(std::move(text)))
{
}

Value& Value::operator=(const Value& other)
{
    kind = other.kind;
    if (other.kind == Number)
        number = other.number;
    else if (other.kind == Text)
        text_ = other.text_;
    return *this;
}

const std::string& Value::text() const
{
    // Static, so the returned reference stays valid.
    static const std::string empty;
    return text_ ? *text_ : empty;
}
