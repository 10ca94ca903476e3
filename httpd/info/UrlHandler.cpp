/*
 * GET reads the default address from the store and wraps it as one JSON text member.
 */
#include "httpd/info/UrlHandler.h"

#include "central/DbusManagerClient.h"
#include "central/RestfulInfoStore.h"
#include "records/JsonString.h"

UrlHandler::UrlHandler(DbusManagerClient* client)
    : _client(client)
{
}

int UrlHandler::handleGet(std::string& reply)
{
    std::string url;
    _client->getRestfulInfoStore()->getQuorDefaultUrl(url);
    JsonString record;
    record.setStringKey("Url");
    record.setString(url);
    record.toJson(reply);
    return 0;
}

int UrlHandler::handlePost(const std::string& /*body*/, std::string& /*reply*/)
{
    // The address cannot be set here: a POST returns 0 and changes nothing.
    return 0;
}
