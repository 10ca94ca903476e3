#ifndef VESK_TRANSPORT_VESKARGUMENT_H
#define VESK_TRANSPORT_VESKARGUMENT_H

#include <string>

// One argument value as "<length>@<value>@<encoding>@<encryption>", the length
// being six hexadecimal digits counting the whole text.
class VeskArgument {
public:
    VeskArgument() = default;
    virtual ~VeskArgument() = default;

    void setValue(const std::string& value) { _value = value; }
    std::string getValue() const { return _value; }
    void setEncodeBase64() { _encodeType = "B64"; }
    // The encoded text; the value is emptied.
    std::string toString();
    // 0 when the text was consistent, 1 otherwise.
    int parse(const std::string& text);
    // Upper-case hexadecimal without leading zeros; returns the digit count.
    static int toHex(unsigned number, char* buffer);

private:
    std::string _length = "000000";
    std::string _value;
    std::string _encodeType = "NON";
    std::string _encryptionType = "NONE";
};

#endif
