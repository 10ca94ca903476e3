/*
 * Translates between language codes and their table indexes, and lists the codes as JSON text.
 */
#include "records/LanguageCode.h"

int languageCodeIndex(const std::string& code)
{
    for (int i = 0; i < 21; ++i)
        if (code == TEXT_LANGUAGE_CODE[i])
            return i;
    // An unknown code and the entry at index 0 give the same result, so callers can treat 0 as
    // "not a language".
    return 0;
}

std::string languageCodeAt(unsigned index)
{
    return index < 21 ? TEXT_LANGUAGE_CODE[index] : std::string();
}

std::string languageCodesToJsonArray()
{
    std::string json = "[";
    for (int i = 1; i < 21; ++i) {
        if (TEXT_LANGUAGE_CODE[i][0] == '\0')
            continue;
        // A length of 1 means only the bracket is there, so the first code gets no comma.
        if (json.size() > 1)
            json += ',';
        json += '"';
        json += TEXT_LANGUAGE_CODE[i];
        json += '"';
    }
    return json + "]";
}
