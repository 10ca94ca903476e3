/*
 * Same path as the sensor rows, but through the energy reader: range from the body, read, then
 * collectedDataReply, which also words a refusal while the handler returns 0.
 */
#include "httpd/device/DataEnergyHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SensorDataInfoStore.h"
#include "httpd/device/CollectedData.h"

int DataEnergyHandler::handleGet(std::string& /*reply*/)
{
    return 0;
}

int DataEnergyHandler::handlePost(const std::string& body, std::string& reply)
{
    std::string from;
    std::string to;
    readMonthRange(body, from, to);
    std::vector<SensorDataInfoStore::Element> elements;
    int result = _client->getSensorDataInfoStore()->readEnergyCsv(from, to, elements);
    reply = collectedDataReply(result, elements);
    return 0;
}
