/*
 * Answers a post by passing the range from the body to the sensor reader and its result to
 * collectedDataReply.
 */
#include "httpd/device/DataCollectionHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SensorDataInfoStore.h"
#include "httpd/device/CollectedData.h"

namespace {
const int kEveryRow = -1;
}

int DataCollectionHandler::handleGet(std::string& /*reply*/)
{
    return 0;
}

int DataCollectionHandler::handlePost(const std::string& body, std::string& reply)
{
    std::string from;
    std::string to;
    readMonthRange(body, from, to);
    std::vector<SensorDataInfoStore::Element> elements;
    int result = _client->getSensorDataInfoStore()->readSensorCsv(from, to, elements, kEveryRow);
    reply = collectedDataReply(result, elements);
    // A refused range also returns 0; the client learns of it from the code in the reply.
    return 0;
}
