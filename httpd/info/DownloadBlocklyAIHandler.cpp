/*
 * GET passes the reply to the store's script export and returns 0 afterwards.
 */
#include "httpd/info/DownloadBlocklyAIHandler.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"

int DownloadBlocklyAIHandler::handleGet(std::string& reply)
{
    _client->getHttpdInfoStore()->exportInterpreterScript(reply);
    return 0;
}
