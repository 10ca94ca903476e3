#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

// Reads any JSON number as a signed 64-bit integer; a float is truncated
// toward zero. Numbers outside the 64-bit range are refused with the
// library's out_of_range error instead of wrapping.
inline void readInt64(const nlohmann::json& value, int64_t& out)
{
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            throw nlohmann::json::out_of_range::create(406, "number out of range: " + value.dump(), &value);
    } else if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        throw nlohmann::json::out_of_range::create(406, "number out of range: " + value.dump(), &value);
    }
    out = value.get<int64_t>();
}
