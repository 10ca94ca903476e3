/*
 * Fetches the device's settings from the cloud and spreads them over the local stores. Credentials
 * are read in validate and then used by updateHeader, so validate has to run first. A reply goes
 * through processJson, which parses it, checks the return code and passes the list to storeInfo;
 * that sorts entries by type into storeString, storeInt or processRegisterTelegram. The
 * configuration id is saved last, after the values it belongs to have been handed to their stores.
 * Entries with unknown names or types are skipped without failing the reply.
 */
#include "restful/ConfigDeviceHandler.h"

#include "central/DbusManagerClient.h"
#include "central/LocalizationInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/veskEncry.h"
#include "records/JsonTelegramRegistration.h"
#include "records/LanguageCode.h"
#include "records/RestfulKeys.h"
#include "restful/Configuration.h"
#include "restful/SecretMask.h"

namespace {

// Type and setting names from the cloud are compared through this helper, so differences in letter
// case do not matter.
bool is(const std::string& a, const char* b)
{
    return GeneralUtils::equalsIgnoreCase(a, b);
}

} // namespace

bool ConfigDeviceHandler::validate()
{
    _credentials.read(_client);
    if (_credentials.complete())
        return true;
    // Reached only when the credentials are incomplete; the log shows what was read.
    _credentials.logTokens();
    return false;
}

std::string ConfigDeviceHandler::getPath()
{
    return "/DeviceManager/deviceGetConfigs";
}

void ConfigDeviceHandler::updateHeader()
{
    _credentials.addHeaders(*this);
}

// Leaves the body untouched and returns false, since this request has no JSON to supply.
bool ConfigDeviceHandler::getJson(std::string& /*body*/)
{
    return false;
}

// Returns 0 once the settings have been passed on, and -1 when the reply cannot be parsed, has no
// return code or reports a code other than SUCCEESS. In those three cases no setting is stored.
int ConfigDeviceHandler::processJson(const std::string& reply)
{
    VESK_LOG_INFO("processJsondata=[%s]", SecretMask::reply(reply).c_str());
    JsonRestfulRegister::JsonRegisterResp response;
    try {
        response.parse(reply);
    } catch (const std::exception&) {
        VESK_LOG_ERROR("RegisterDeviceHandler: processJson try catch");
        VESK_LOG_ERROR("data=[%s]", SecretMask::reply(reply).c_str());
        return -1;
    }
    int code = -1;
    // A missing code is treated as failure, separately from a bad one, which is also shown on the
    // display.
    if (!JsonRestfulRegister::findReturnCode(response.configs, code)) {
        VESK_LOG_ERROR("processJson Not found return_code");
        return -1;
    }
    if (code != SUCCEESS) {
        showReturnCodeOnOled(code);
        return -1;
    }
    storeInfo(response.configs);
    // Saved only after storeInfo, so an earlier failure leaves the previous id in place. An empty
    // list also leaves it unchanged, though the result is still 0.
    const std::string configId = Configuration::getInstance()->getConfigId();
    if (!configId.empty() && !response.configs.empty())
        _client->getRestfulInfoStore()->setConfigId(configId);
    return 0;
}

void ConfigDeviceHandler::storeInfo(const std::vector<JsonRestfulRegister::Config>& configs)
{
    VESK_LOG_INFO("ConfigDeviceHandler::storeInfo");
    for (const auto& config : configs) {
        VESK_LOG_INFO("ConfigDeviceHandler::name=[%s]", LogText::escape(config.name).c_str());
        VESK_LOG_INFO("ConfigDeviceHandler::value=[%s]", LogText::escape(config.value).c_str());
        // An empty value never overwrites a stored setting.
        if (config.name.empty() || config.value.empty())
            continue;
        // The type picks the branch before the name is looked at, so a known name under the wrong
        // type is ignored: "countryCode" sent as "int" reaches storeInt, which has no case for it.
        if (is(config.type, "string"))
            storeString(config.name, config.value);
        else if (is(config.type, "int"))
            storeInt(config.name, RestfulReply::toInt(config.value, 0));
        else if (is(config.type, "base64/json") && is(config.name, "registerTelegram"))
            processRegisterTelegram(config.value);
    }
}

void ConfigDeviceHandler::storeString(const std::string& name, const std::string& value)
{
    RestfulInfoStore* store = _client->getRestfulInfoStore();
    SocialMediaInfoStore* social = _client->getSocialMediaInfoStore();
    if (is(name, "zpcWSEndpoint1")) {
        store->setWsEndpointUrl01(value);
    } else if (is(name, "zpcWSEndpoint2")) {
        store->setWsEndpointUrl02(value);
    } else if (is(name, "zpcRestfulEndpoint1")) {
        // Slots are numbered one higher than the endpoints: zpcRestfulEndpoint1 fills URL 02 and
        // zpcRestfulEndpoint2 fills URL 03.
        store->setQuorEndpointUrl02(value);
    } else if (is(name, "zpcRestfulEndpoint2")) {
        store->setQuorEndpointUrl03(value);
    } else if (is(name, "zpcUserStatusRestfulEndpoint1")) {
        store->setEndpoint2(value);
    } else if (is(name, "zpcUserStatusRestfulEndpoint2")) {
        store->setEndpoint3(value);
    } else if (is(name, "deviceToTelegramBotEndpoint1")) {
        social->setTelegramUrl01(value);
    } else if (is(name, "deviceToTelegramBotEndpoint2")) {
        social->setTelegramUrl02(value);
    } else if (is(name, "language")) {
        // The code names template files later: only known codes are taken.
        if (languageCodeIndex(value) == 0) {
            VESK_LOG_ERROR("ConfigDeviceHandler::unknown language=[%s]", LogText::escape(value).c_str());
            return;
        }
        LocalizationInfoStore* localization = _client->getLocalizationInfoStore();
        // The cloud's choice is always recorded, but it becomes the current language only when the
        // flag read next allows it, so a local choice is kept.
        localization->setLanguageZpc(value);
        // Starts as false, so a getter that leaves it alone means the cloud may not decide.
        bool setByCloud = false;
        store->getLanguageIsSetByZpc(setByCloud);
        if (setByCloud)
            localization->setCurrentLanguage(value);
    } else if (is(name, "deviceIPAddress")) {
        _client->getNetWorkInfoStore()->setPublicIp4(value);
    } else if (is(name, "countryCode")) {
        store->setCountry(value);
    }
}

void ConfigDeviceHandler::storeInt(const std::string& name, int value)
{
    RestfulInfoStore* store = _client->getRestfulInfoStore();
    if (is(name, "deviceVisualGraphicProgrammingMode")) {
        _client->getSocialMediaInfoStore()->setVisualProgrammingMode(value);
    } else if (is(name, "devicePollingPrimaryEndpointsPeriod")) {
        store->setPollingPrimay(value);
    } else if (is(name, "devicePollingNodePeriodBlocked")) {
        // The "Blocked" period uses the plain setter; the ordinary period further down goes to
        // setPollingNodePeriod213.
        store->setPollingNodePeriod(value);
    } else if (is(name, "alwaysConnect")) {
        store->setAlwaysConnect(value);
    } else if (is(name, "userSubscriptionType")) {
        _client->getUserInfoStore()->setSubType(value);
    } else if (is(name, "syncUnixTimeDivisorRecommend")) {
        store->setUnixTimerDevisor(value);
    } else if (is(name, "maxAllowEmailDeviceSendPerDay")) {
        // read, not stored: the daily limit is item 513
    } else if (is(name, "deviceHeartbeatPeriod")) {
        store->setHeartBeatPeriod(value);
    } else if (is(name, "devicePollingNodePeriod")) {
        store->setPollingNodePeriod213(value);
    } else if (is(name, "devicePollingNodePeriodMin")) {
        store->setMixPollingNodePeriod(value);
    } else if (is(name, "devicePollingNodePeriodMax")) {
        store->setMaxPolingNodePeriod(value);
    } else if (is(name, "utcTimeZoneOffset")) {
        store->setUtcTimeZoneOffset(value);
        bool setByCloud = false;
        store->getTimezoneIsSetByZpc(setByCloud);
        std::string label;
        // The offset itself is already stored; the zone changes only if the cloud may set it and a
        // label is found for that offset. The flag is tested first, so no lookup is made when it
        // is false.
        if (setByCloud && store->getTimezoneLabelForOffset(value, label) == 0 && !label.empty())
            store->setTimezoneByLabel(label);
    }
}

// Starts a Telegram registration for a user not yet known. Bad base64 that decodes to nothing,
// unparsable JSON, an empty user id and an already listed user all end it quietly, with no store
// changed.
void ConfigDeviceHandler::processRegisterTelegram(const std::string& value)
{
    const std::string decoded = veskEncry::base64Decode(value);
    if (decoded.empty())
        return;
    JsonTelegramRegistration registration;
    if (registration.parse(decoded) != 0 || registration.getUserId().empty())
        return;
    SocialMediaInfoStore* social = _client->getSocialMediaInfoStore();
    std::vector<JsonTelegram::JsonTelegramToken> users;
    std::vector<JsonTelegram::JsonTelegramToken> pending;
    social->getTelegramUserTokenList(users);
    social->getTelegramPendingUserTokenList(pending);
    // Both lists are checked because a user waiting for approval must not be registered again each
    // time the settings are fetched.
    for (const auto* list : { &users, &pending })
        for (const auto& record : *list)
            if (record.userId == registration.getUserId())
                return;
    VESK_LOG_INFO("usrId=[%s]", LogText::escape(registration.getUserId()).c_str());
    social->setTelegramEnabled(true);
    // Stores the whole decoded JSON text, not just the token field. It is written before the
    // signal so that a receiver reading the store finds the new registration.
    social->setTelegramTokenRegister(decoded);
    VESK_LOG_INFO("send signal telegramRegister");
    _client->signalRequestTelegramRegister();
}
