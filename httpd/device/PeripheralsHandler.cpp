/*
 * Gathers five switches from the HTTP and GPIO stores into one flags record, and spreads a posted
 * record back over them. A post is parsed first, so a malformed body changes nothing. Sensor,
 * display and touch button are then each applied only if the system store reports support, while
 * the two program switches are applied without such a check.
 */
#include "httpd/device/PeripheralsHandler.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "central/SystemInfoStore.h"
#include "records/JsonPeripheralFlags.h"

PeripheralsHandler::PeripheralsHandler(DbusManagerClient* client)
    : _client(client)
{
}

int PeripheralsHandler::handleGet(std::string& reply)
{
    HttpdInfoStore* httpd = _client->getHttpdInfoStore();
    GpioInfoStore* gpio = _client->getGpioInfoStore();
    // These are the values reported when a store leaves its argument unwritten: the touch button
    // on, the rest off.
    bool as = false;
    bool blockly = false;
    bool touchButton = true;
    bool oled = false;
    bool sensor = false;
    httpd->getASEnabled(as);
    httpd->getBlocklyEnabled(blockly);
    gpio->getTouchButtonEnabled(touchButton);
    gpio->getOledEnabled(oled);
    gpio->getSensorEnabled(sensor);
    JsonPeripheralFlags flags;
    flags.setEnableAI(as);
    flags.setEnableVisualProgramming(blockly);
    flags.setEnableTouchButton(touchButton);
    flags.setEnableOled(oled);
    flags.setEnableSensor(sensor);
    flags.toJson(reply);
    return 0;
}

int PeripheralsHandler::handlePost(const std::string& body, std::string& /*reply*/)
{
    if (body.empty())
        return 0;
    JsonPeripheralFlags flags;
    int result = flags.parse(body);
    if (result != 0)
        return result;
    SystemInfoStore* system = _client->getSystemInfoStore();
    GpioInfoStore* gpio = _client->getGpioInfoStore();
    // Sensors count as supported unless the store says otherwise; the display and touch button
    // below start from false and need a positive answer.
    bool supported = true;
    system->getSensorSupported(supported);
    if (supported)
        gpio->requestSensorEnabled(flags.getEnableSensor());
    // Reset so that the sensor answer cannot carry over: without it, a query that writes nothing
    // would leave the display looking supported.
    supported = false;
    system->getOledSupported(supported);
    if (supported)
        gpio->requestOledEnabled(flags.getEnableOled());
    supported = false;
    system->getSwitchBtnSupported(supported);
    if (supported)
        gpio->setTouchButtonEnabled(flags.getEnableTouchButton());
    HttpdInfoStore* httpd = _client->getHttpdInfoStore();
    httpd->setBlocklyEnabled(flags.getEnableVisualProgramming());
    httpd->setASEnabled(flags.getEnableAI());
    return 0;
}
