#ifndef VESK_HTTPD_DEVICE_COLLECTEDDATA_H
#define VESK_HTTPD_DEVICE_COLLECTEDDATA_H

#include <string>
#include <vector>

#include "records/JsonHttpdDataCollectSensors.h"

// "from" and "to" of a collected-data body; a missing member (or a body that
// is not JSON) gives an empty text, which the readers refuse.
void readMonthRange(const std::string& body, std::string& from, std::string& to);

// The reply to a collected-data request: the elements as a compact JSON
// array, or code 255 "wrong format" when the reader refused the range
// (readResult not 0).
std::string collectedDataReply(int readResult,
    const std::vector<JsonHttpdDataCollectSensors::JsonHttpdDataCollectSensorElement>& elements);

#endif
