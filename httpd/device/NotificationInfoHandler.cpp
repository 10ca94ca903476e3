#include "httpd/device/NotificationInfoHandler.h"

#include "central/DbusManagerClient.h"
#include "central/NotificationInfoStore.h"

#include <nlohmann/json.hpp>

NotificationInfoHandler::NotificationInfoHandler(DbusManagerClient* client)
    : _client(client)
{
}

int NotificationInfoHandler::handleGet(std::string& reply)
{
    // Only the message and its time are taken over; the other members stay
    // at their defaults.
    NotificationInfoStore::Element notification;
    _client->getNotificationInfoStore()->getNotification(notification);
    reply = nlohmann::json(notification).dump();
    return 0;
}

int NotificationInfoHandler::handlePost(const std::string& /*body*/, std::string& /*reply*/)
{
    return 0;
}
