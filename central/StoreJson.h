#ifndef VESK_CENTRAL_STOREJSON_H
#define VESK_CENTRAL_STOREJSON_H

#include <nlohmann/json.hpp>

#include <string>

// The stores' one way between their records and JSON text. Each answers
// false, leaving its output as it was, when the text is not JSON of the
// record's form or when the record does not dump (a text that is not
// UTF-8); the store logs and answers in its own way.
namespace StoreJson {

template <typename T> bool dump(const T& record, std::string& text)
{
    try {
        text = nlohmann::json(record).dump();
        return true;
    } catch (...) {
        return false;
    }
}

template <typename T> bool parse(const std::string& text, T& record)
{
    try {
        record = nlohmann::json::parse(text).template get<T>();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace StoreJson

#endif
