/*
 * POST compares a posted text with the network fingerprint and, on a match, returns the sensor
 * data as base64 of its JSON form.
 */
#include "httpd/info/M2MSensorHandler.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "common/Logger.h"
#include "common/veskEncry.h"
#include "records/JsonString.h"

int M2MSensorHandler::handleGet(std::string& /*reply*/)
{
    return 0;
}

int M2MSensorHandler::handlePost(const std::string& body, std::string& reply)
{
    // Cleared first, so that each early return below answers with an empty reply.
    reply.clear();
    JsonString request;
    request.setStringKey("md5M2M");
    if (request.parse(body) != 0)
        return 0;
    // No fingerprint (no public address known yet) matches nothing.
    const std::string fingerprint = _client->getNetWorkInfoStore()->getNetworkFingerprint();
    // Without the empty test, a posted empty text would equal an empty fingerprint and be given
    // the data.
    if (fingerprint.empty() || request.getString() != fingerprint)
        return 0;
    JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
    _client->getGpioInfoStore()->getSensorData(info);
    try {
        // dump() throws on text that is not valid UTF-8; the reply then stays empty.
        reply = veskEncry::base64Encode(nlohmann::json(info).dump());
    } catch (const std::exception& e) {
        VESK_LOG_ERROR("M2MSensorHandler: %s\n", e.what());
    }
    return 0;
}
