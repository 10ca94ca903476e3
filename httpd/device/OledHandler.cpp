/*
 * Passes the display configuration between the client and the GPIO store unparsed; an empty post
 * is refused before it reaches the store.
 */
#include "httpd/device/OledHandler.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"

int OledHandler::handleGet(std::string& reply)
{
    _client->getGpioInfoStore()->getDisplayOled(reply);
    return 0;
}

int OledHandler::handlePost(const std::string& body, std::string& /*reply*/)
{
    if (body.empty())
        return -1;
    return _client->getGpioInfoStore()->setDisplayOled(body);
}
