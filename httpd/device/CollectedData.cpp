/*
 * Shared by the collected-data handlers: one function takes the month range out of the body, the
 * other turns the reader's result into the reply.
 */
#include "httpd/device/CollectedData.h"

#include "common/Logger.h"
#include "httpd/InterfaceHttp.h"
#include "records/JsonDateRange.h"

void readMonthRange(const std::string& body, std::string& from, std::string& to)
{
    JsonDateRange range;
    // The parse result is not checked, since a failure shows up as empty texts that the reader
    // refuses.
    range.parse(body);
    from = range.getFrom();
    to = range.getTo();
}

std::string collectedDataReply(int readResult,
    const std::vector<JsonHttpdDataCollectSensors::JsonHttpdDataCollectSensorElement>& elements)
{
    if (readResult != 0)
        return makeReturnCodeResponse(kReturnCodeBadBody, "wrong format");
    try {
        return nlohmann::json(elements).dump();
    } catch (const std::exception& e) {
        // A file holding bytes that are not UTF-8.
        VESK_LOG_ERROR("collectedDataReply: %s\n", e.what());
        return makeReturnCodeResponse(kReturnCodeBadBody, "wrong format");
    }
}
