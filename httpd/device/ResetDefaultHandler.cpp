/*
 * GET walks through seven stores of the client in a fixed order, resets each one and builds the Ok
 * reply after the last call has returned. POST resets nothing.
 */
#include "httpd/device/ResetDefaultHandler.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "central/LocalizationInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"

int ResetDefaultHandler::handleGet(std::string& reply)
{
    _client->getRestfulInfoStore()->resetToDefault();
    _client->getHttpdInfoStore()->resetToDefault();
    _client->getLocalizationInfoStore()->resetToDefault();
    _client->getSystemInfoStore()->resetToDefault();
    _client->getGpioInfoStore()->resetToDefault();
    _client->getNetWorkInfoStore()->resetToDefault();
    _client->getSocialMediaInfoStore()->resetToDefault();
    reply = makeReturnCodeResponse(kReturnCodeOk, "Ok");
    return 0;
}

int ResetDefaultHandler::handlePost(const std::string& body, std::string& /*reply*/)
{
    // No store is touched here: an empty body gives -1, any other body gives 0, and the reply
    // stays as the caller passed it.
    return body.empty() ? -1 : 0;
}
