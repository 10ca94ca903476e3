/*
 * GET reads two notification switches from one store and returns them as a single JSON record.
 */
#include "httpd/info/NotificationHandler.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "records/JsonNotificationChannels.h"

int NotificationHandler::handleGet(std::string& reply)
{
    // Both channels count as off unless a getter says otherwise.
    bool email = false;
    bool sms = false;
    _client->getHttpdInfoStore()->getEMailEnabled(email);
    _client->getHttpdInfoStore()->getSMSEnabled(sms);
    JsonNotificationChannels channels;
    channels.setSms(sms);
    channels.setEmail(email);
    channels.toJson(reply);
    return 0;
}
