#ifndef VESK_COMMON_CONVERTUTILS_H
#define VESK_COMMON_CONVERTUTILS_H

#include <cstddef>
#include <cstdint>
#include <string>

// Hexadecimal and binary texts.
namespace ConvertUtils {

// Upper-case hexadecimal text (after its first "0x") to a number; other
// characters are skipped. Returns 1.
int hexStringToInt(const std::string& text, int& out);
// "0"-"9" and "A"-"F"; false and out unchanged for anything else.
bool hexDigitValue(char c, int& out);
// A hexadecimal digit of either case to "0000".."1111"; false and out
// unchanged for anything else.
bool hexDigitToBinary(char c, std::string& out);
// Binary digits, the first the highest bit; only the first 8 count.
unsigned char binaryTextToByte(const std::string& bits);
// Two hexadecimal digits to a byte; 0 when either is missing.
unsigned char hexPairToByte(const char* pair);
// Pairs of hexadecimal digits into buffer, followed by a zero byte; at most
// capacity - 1 bytes. Returns the number of bytes written before the zero.
size_t hexStringToBytes(const std::string& hex, unsigned char* buffer, size_t capacity);
unsigned char checksum8(const unsigned char* buffer, size_t len);
// Decimal digits, or "0x" and hexadecimal digits; 0 for anything else.
unsigned long parseNumber(const std::string& text);
// Nearest int, halves away from zero.
int roundToInt(float value);
// "0b" and 64 binary digits.
std::string toBinaryString(uint64_t value);

} // namespace ConvertUtils

#endif
