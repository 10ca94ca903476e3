/*
 * Picks the message for an upload result and passes it to the notification store.
 */
#include "httpd/info/UploadNotice.h"

#include "central/DbusManagerClient.h"
#include "central/NotificationInfoStore.h"
#include "common/Logger.h"

void pushUploadNotice(DbusManagerClient* client, const std::string& textId, const std::string& fallback)
{
    // Preset, so a lookup that finds nothing leaves the fallback in place.
    std::string message = fallback;
    client->getTextIdBase64(textId, message);
    VESK_LOG_INFO("upload: notify [%s]\n", textId.c_str());
    client->getNotificationInfoStore()->pushNotification(message, true);
}
