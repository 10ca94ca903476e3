/*
 * GET has the store export the workspace into the reply, adding nothing to it.
 */
#include "httpd/info/DownloadBlocklyHandler.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"

int DownloadBlocklyHandler::handleGet(std::string& reply)
{
    _client->getHttpdInfoStore()->exportBlocklyWorkSpace(reply);
    return 0;
}
