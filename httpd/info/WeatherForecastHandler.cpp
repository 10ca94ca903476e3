/*
 * GET returns the stored forecast after undoing its base64 form.
 */
#include "httpd/info/WeatherForecastHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SocialMediaInfoStore.h"
#include "common/veskEncry.h"

int WeatherForecastHandler::handleGet(std::string& reply)
{
    std::string stored;
    _client->getSocialMediaInfoStore()->readWeatherData(stored);
    // With nothing stored, "[]" still gives the caller valid JSON, which an empty reply would not.
    reply = stored.empty() ? "[]" : veskEncry::base64Decode(stored);
    return 0;
}

int WeatherForecastHandler::handlePost(const std::string& /*body*/, std::string& /*reply*/)
{
    return 0;
}
