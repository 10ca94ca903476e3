/*
 * Serialises the system information even when the store reports a failure, and passes the store's
 * result on as its own.
 */
#include "httpd/device/HardwareInfoHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SystemInfoStore.h"
#include "records/JsonSystemInfo.h"

int HardwareInfoHandler::handleGet(std::string& reply)
{
    JsonSystemInfo info;
    int result = _client->getSystemInfoStore()->getDeviceInfoText(info);
    info.toJson(reply);
    return result;
}
