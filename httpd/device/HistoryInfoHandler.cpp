/*
 * Replies to a GET with the store's history text, without parsing it.
 */
#include "httpd/device/HistoryInfoHandler.h"

#include "central/DbusManagerClient.h"
#include "central/NotificationInfoStore.h"

int HistoryInfoHandler::handleGet(std::string& reply)
{
    // The store appends, so earlier content would otherwise stay in front of the history.
    reply.clear();
    _client->getNotificationInfoStore()->appendHistoricalData(reply);
    return 0;
}

int HistoryInfoHandler::handlePost(const std::string& /*body*/, std::string& /*reply*/)
{
    return 0;
}
