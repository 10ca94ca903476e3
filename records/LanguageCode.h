#ifndef VESK_RECORDS_LANGUAGECODE_H
#define VESK_RECORDS_LANGUAGECODE_H

#include <string>

// Index = language number; 0 is no language.
inline constexpr const char* TEXT_LANGUAGE_CODE[21] = { "", "vi", "en", "th", "de", "ja", "ko", "zh", "hi",
    "id", "ms", "km", "lo", "my", "es", "ru", "fr", "it", "ar", "tr", "pl" };

// Index of the first entry equal to code; 0 when none matches.
int languageCodeIndex(const std::string& code);
// The code at index; empty above 20.
std::string languageCodeAt(unsigned index);
// ["vi","en",...]: the codes 1 to 20 in order.
std::string languageCodesToJsonArray();

#endif
