/*
 * GET collects six feature flags from the system store and returns them as one JSON object of
 * booleans. Each flag starts as a preset local, is offered to its getter and then goes into the
 * map under its own key.
 */
#include "httpd/info/FeatureSupportHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SystemInfoStore.h"
#include "records/JsonMap.h"

FeatureSupportHandler::FeatureSupportHandler(DbusManagerClient* client)
    : _client(client)
{
}

int FeatureSupportHandler::handleGet(std::string& reply)
{
    SystemInfoStore* system = _client->getSystemInfoStore();
    // A flag whose getter leaves its argument alone goes out with the value set here: true for
    // local central and sensor, false for the other four.
    bool localCentral = true;
    bool oled = false;
    bool restful = false;
    bool sensor = true;
    bool switchButton = false;
    bool websocket = false;
    system->getLocalCentralSupported(localCentral);
    system->getOledSupported(oled);
    system->getRestfulSupported(restful);
    system->getSensorSupported(sensor);
    system->getSwitchBtnSupported(switchButton);
    system->getWebsocketSupported(websocket);
    JsonMap features;
    features.putBool("LocalCentralSupported", localCentral);
    features.putBool("OledSupported", oled);
    features.putBool("RestfulSupported", restful);
    features.putBool("SensorSupported", sensor);
    features.putBool("SwitchBtnSupported", switchButton);
    features.putBool("WebsocketSupported", websocket);
    features.toJson(reply);
    return 0;
}

int FeatureSupportHandler::handlePost(const std::string& /*body*/, std::string& /*reply*/)
{
    // Flags cannot be changed through this handler, so a POST is a successful no-op.
    return 0;
}
