/*
 * Fills a record with the GPIO store's readings and replies with it as JSON.
 */
#include "httpd/device/InfoHandler.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "common/Logger.h"

int InfoHandler::handleGet(std::string& reply)
{
    JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
    _client->getGpioInfoStore()->getSensorData(info);
    try {
        reply = nlohmann::json(info).dump();
    } catch (const std::exception& e) {
        // The assignment did not happen, so reply keeps what the caller passed in, and the result
        // is still 0.
        VESK_LOG_ERROR("InfoHandler: %s\n", e.what());
    }
    return 0;
}

int InfoHandler::handlePost(const std::string& /*body*/, std::string& /*reply*/)
{
    return 0;
}
