// The bridge configuration held by the service: periods, allowances,
// endpoints, MQTT settings, switches, and the blocked state.
#include "socialmedia/TelegramUpdater.h"

#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "central/LocalizationInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/RegexUtils.h"
#include "records/GuiConst.h"
#include "records/JsonReturnCode.h"
#include "socialmedia/JsonTelegramTransport.h"

namespace {

// A text that is not a number comes back as 0, so a caller cannot tell it from a real zero. The
// deviceStatus branch acts only on 2 and 7, so there such a text changes nothing.
int toInt(const std::string& text)
{
    int value = 0;
    return GeneralUtils::stringToInt(text, value) ? value : 0;
}

bool is(const std::string& name, const char* known)
{
    return RegexUtils::equalsIgnoreCase(name, known);
}

// Writes value through the setter when the getter reads another one.
template <typename Get, typename Set> void writeWhenChanged(const std::string& value, Get get, Set set)
{
    // The setter runs only when the stored value differs, so a configuration that arrives
    // unchanged costs one read and no write. Names without this wrapper, such as location and
    // deviceName, are written each time they arrive.
    std::string current;
    get(current);
    if (current != value)
        set(value);
}

} // namespace

// Returns 0 when the settings were applied, but also when nothing was asked or the service
// declined, so 0 does not prove that anything changed. -1 means a failed exchange, a reply that is
// not a list, or return code 3. There is no check of _blocked here: this call is how a blocked hub
// learns that its status is 7 again.
int TelegramUpdater::getConfigures(bool force)
{
    if (!force && (!_restfulStarted || !_bearerTokenValid))
        return 0;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    std::string bearer;
    social->getTelegramToken(bearer);
    std::string hardwareId;
    getSystemInfoStore()->getHardwareId(hardwareId);
    // Even a forced call needs both values, because they make up the request headers. force only
    // skips the checks of the service state and of _bearerTokenValid.
    if (bearer.empty() || hardwareId.empty())
        return 0;
    std::string body = "{}";
    std::string reply;
    if (request("POST", "/device/oauth/getConfigures", body, tokenHeaders(hardwareId, bearer), reply) != 0) {
        VESK_LOG_INFO("getConfigures: Can't connect to Resource\n");
        return -1;
    }
    JsonReturnCode code;
    // A parse result of 0 means the reply is a bare return-code object and not the list of
    // entries. Any code but 1 then drops the bearer token, and there are no settings to apply.
    if (code.parse(reply) == 0) {
        if (code.getReturnCode() != 1)
            dropBearerToken();
        return 0;
    }
    std::vector<JsonTelegramTransport::JsonTelegramTransport> entries;
    try {
        JsonTelegramTransport::parseList(reply, entries);
    } catch (const std::exception&) {
        VESK_LOG_ERROR("getConfigures:  try catch resp=[%s]\n", forLog(reply).c_str());
        return -1;
    }
    int result = -1;
    // The return code may stand anywhere in the list, so it is looked up in a pass of its own
    // before any setting is touched. Only the first one counts, and a list without one keeps
    // result at -1 and is not applied.
    for (const auto& entry : entries)
        if (is(entry.name, "returnCode")) {
            result = toInt(entry.value);
            break;
        }
    if (result == 3) {
        dropBearerToken();
        return -1;
    }
    // Inside a list only code 3 costs the bearer token. The other refusals leave both the token
    // and the settings as they are.
    if (result != 1)
        return 0;

    GpioInfoStore* gpio = getGpioInfoStore();
    RestfulInfoStore* restful = getRestfulInfoStore();
    for (const auto& entry : entries) {
        const std::string& name = entry.name;
        const std::string& value = entry.value;
        // An entry with an empty value is passed over, so the service cannot clear a stored
        // setting by sending it empty.
        if (name.empty() || value.empty())
            continue;
        if (entry.type == "int") {
            VESK_LOG_INFO(
                "getConfigures: name=[%s] value=[%s]\n", forLog(name).c_str(), forLog(value).c_str());
            const int number = toInt(value);
            if (is(name, "pollingInterval")) {
                // The field follows only when the store accepted the number, which keeps the two
                // equal. The running poll timer is not armed again here.
                if (number != _pollingInterval && social->setTelegraPollingInterval(number) == 0)
                    _pollingInterval = number;
            } else if (is(name, "pollingBlocked")) {
                restful->setPollingNodePeriod(number);
            } else if (is(name, "weatherPerDay")) {
                // A negative number leaves the old allowance in place, while 0 is accepted. With a
                // maximum of 0 and a count of 0 the test count < maximum in the weather requests
                // fails, so each of them is refused.
                if (number >= 0)
                    social->setMaxWeather(number);
            } else if (is(name, "telegramPerDay")) {
                if (number >= 0)
                    social->setMaxTelegram(number);
            } else if (is(name, "maxAllowEmailDeviceSendPerDay")) {
                VESK_LOG_INFO("getConfigures: MAX_ALLOW_EMAIL_A_DAY=[%s] emailPerDay=[%d]\n",
                    forLog(value).c_str(), number);
                if (number >= 0)
                    social->setMaxEmail(number);
            } else if (is(name, "deviceStatus")) {
                // Both branches act on a change of state only. A status 2 repeated while _blocked
                // is set starts no second timer and sends no second notice, and the same goes for
                // a 7 on a hub that is not blocked.
                if (number == 2 && !_blocked) {
                    _blocked = true;
                    priority("TextId_bot_0007");
                    getSystemInfoStore()->setDeviceStatus(2);
                    // The period is read from the store at the moment of blocking, so a
                    // pollingBlocked entry earlier in the same list is written before this read.
                    restful->getPollingNodePeriod(_pollingNodePeriodBlocked);
                    VESK_LOG_INFO(
                        "getConfigures: _pollingNodePeriodBlocked=[%d]\n", _pollingNodePeriodBlocked);
                    getTimerInfoStore()->startInterval(
                        TIMER_ID_INTERVAL_DEVICE_BLOCKED, _pollingNodePeriodBlocked);
                    notice("TextId_notify_012", "The device was blocked by Quor bot");
                } else if (number == 7 && _blocked) {
                    _blocked = false;
                    getSystemInfoStore()->setDeviceStatus(7);
                    getTimerInfoStore()->cancelInterval(TIMER_ID_INTERVAL_DEVICE_BLOCKED);
                    notice("TextId_notify_013", "The device was actived by Quor bot");
                }
            }
        } else if (entry.type == "string") {
            if (is(name, "jsonConfigIdDevice")) {
                // updateInteractive compares the announced configuration id with this field.
                // Taking over the new id here ends the mismatch that makes it start the user token
                // timeout.
                _configId = value;
                social->setTelegramConfigId(value);
            } else if (is(name, "deviceToTelegramBotEndpoint1")) {
                writeWhenChanged(
                    value, [&](std::string& v) { social->getTelegramUrl01(v); },
                    [&](const std::string& v) { social->setTelegramUrl01(v); });
            } else if (is(name, "deviceToTelegramBotEndpoint2")) {
                writeWhenChanged(
                    value, [&](std::string& v) { social->getTelegramUrl02(v); },
                    [&](const std::string& v) { social->setTelegramUrl02(v); });
            } else if (is(name, "mqttEndpoint")) {
                writeWhenChanged(
                    value, [&](std::string& v) { social->getMqttUrl(v); },
                    [&](const std::string& v) { social->setMqttUrl(v); });
            } else if (is(name, "mqttAcessToken")) {
                writeWhenChanged(
                    value, [&](std::string& v) { social->getMqttToken(v); },
                    [&](const std::string& v) { social->setMqttToken(v); });
            } else if (is(name, "mqttSubM2M")) {
                writeWhenChanged(
                    value, [&](std::string& v) { social->getMqttM2M(v); },
                    [&](const std::string& v) { social->setMqttM2M(v); });
            } else if (is(name, "location")) {
                getLocalizationInfoStore()->setAddress(value);
            } else if (is(name, "deviceName")) {
                getSystemInfoStore()->setDeviceName(value);
            }
        } else if (entry.type == "boolean") {
            // The text must match one of the two constants exactly, unlike the names, which ignore
            // case. Any other text is skipped instead of being read as false, so a malformed value
            // does not turn a switch off.
            if (value != GuiConst::textTrue && value != GuiConst::textFalse)
                continue;
            const bool flag = value == GuiConst::textTrue;
            if (is(name, "enableML"))
                getHttpdInfoStore()->setMLEnabled(flag);
            else if (is(name, "enableWebHook"))
                social->setWebhook(flag);
            else if (is(name, "jsonM2M"))
                gpio->setRemoteM2m(flag);
        }
    }
    return 0;
}
