/*
 * Registers the hub with the cloud and stores the identity and endpoints it is given. validate()
 * collects the device data and rejects an incomplete set, and updateHeader() and getJson() send
 * what it collected. processJson() parses the configs reply and calls storeInfo() only on the
 * success code. storeInfo() writes the central stores first and then signals the registration, and
 * the other handlers read from those stores the device id, tokens and endpoints of their own
 * calls.
 */
#include "restful/RegisterDeviceHandler.h"

#include "central/DbusManagerClient.h"
#include "central/NetWorkInfoStore.h"
#include "central/PrivateSettingInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/FileUtils.h"
#include "common/GeneralUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "records/DeviceTypes.h"
#include "records/JsonMap.h"
#include "records/RestfulKeys.h"
#include "restful/Configuration.h"
#include "restful/SecretMask.h"

#include <map>

// Starts from the default URL each time and writes it to slot 01, because the other endpoints
// arrive only with the reply to this call.
void RegisterDeviceHandler::setHostName()
{
    RestfulInfoStore* store = _client->getRestfulInfoStore();
    store->getQuorDefaultUrl(_defaultUrl);
    _host = _defaultUrl;
    store->setQuorEndpointUrl01(_host);
    _method = RestfulKeys::methodPost;
    VESK_LOG_INFO("RegisterDeviceHandler::setHostName=[%s]", LogText::escape(_host).c_str());
}

bool RegisterDeviceHandler::validate()
{
    SystemInfoStore* system = _client->getSystemInfoStore();
    int type = -1;
    // Cleared first, so that text from an earlier run on the same object cannot pass the check at
    // the end.
    _capabilities.clear();
    // The capabilities are read for the socket type alone. With another type, or when the type
    // cannot be read, they stay empty.
    if (system->getDeviceType(type) == 0 && type == DEVICE_TYPE_SOCKET)
        FileUtils::readToString(
            VeskEnvironment::path("/opt/vesk/config/deviceCapabilities").c_str(), _capabilities);
    system->getFactoryInfo(_manufacturerId, _factoryDeviceId);
    system->getSerialNumber(_serialNumber);
    system->getDeviceName(_deviceName);
    std::string pass;
    _client->getUserInfoStore()->getUser(_email, pass);
    std::string nodeName;
    _client->getRestfulInfoStore()->getNodeId(_nodeId, nodeName);
    // The account's access token authorises this call; the device id and node access token do not
    // exist until the reply brings them.
    _authorization = readAccessToken();

    // The lengths are exact: both factory ids need 32 characters and the serial number 10, so an
    // id of 31 characters fails like an empty one.
    bool ok = !_email.empty() && !_nodeId.empty() && !_deviceName.empty() && !_authorization.empty()
        && _manufacturerId.size() == 32 && _factoryDeviceId.size() == 32 && _serialNumber.size() == 10;
    if (!ok) {
        VESK_LOG_INFO("RegisterDeviceHandler::Email=[%s]", LogText::escape(_email).c_str());
        VESK_LOG_INFO("RegisterDeviceHandler::NodeId=[%s]", LogText::escape(_nodeId).c_str());
        VESK_LOG_INFO("RegisterDeviceHandler::ManufacturerID=[%s]", LogText::escape(_manufacturerId).c_str());
        VESK_LOG_INFO(
            "RegisterDeviceHandler::_factoryDeviceID=[%s]", LogText::escape(_factoryDeviceId).c_str());
        VESK_LOG_INFO("RegisterDeviceHandler::CustomDeviceName=[%s]", LogText::escape(_deviceName).c_str());
        VESK_LOG_INFO("RegisterDeviceHandler::authorization=[%s]", SecretMask::text(_authorization).c_str());
        VESK_LOG_INFO("RegisterDeviceHandler::_serialNumber=[%s]", LogText::escape(_serialNumber).c_str());
        VESK_LOG_ERROR("RegisterDeviceHandler:: missing info");
        return false;
    }
    // Complete fields are not enough: without capabilities the result is still false, and the list
    // above is not logged.
    return !_capabilities.empty();
}

std::string RegisterDeviceHandler::getPath()
{
    return "/DeviceManager/userRegisterDevice";
}

void RegisterDeviceHandler::updateHeader()
{
    addHeader(RestfulKeys::contentType, RestfulKeys::contentJson);
    addHeader(RestfulKeys::authorization, bearer(_authorization));
}

// Apart from the MAC address and the model, which are fetched here, the values are those
// validate() collected, so it must have run on this object.
bool RegisterDeviceHandler::getJson(std::string& body)
{
    std::string mac;
    _client->getNetWorkInfoStore()->getItem401(mac);
    std::string model;
    _client->getSystemInfoStore()->getDeviceTypeName(model);
    JsonMap map;
    map.putString("emailID", _email);
    map.putString("nodeID", _nodeId);
    map.putString("manufacturerID", _manufacturerId);
    map.putString("factoryDeviceID", _factoryDeviceId);
    map.putString("deviceSerialNumber", _serialNumber);
    map.putString("customDeviceName", _deviceName);
    map.putString("deviceCapabilitiesB64", _capabilities);
    map.putString("deviceMACAddress", mac);
    // These four members are sent as empty texts, so the body keeps the same set of names.
    map.putString("deviceBluetoothAddress", "");
    map.putString("deviceZigbeeAddress", "");
    map.putString("deviceZwaveAddress", "");
    map.putString("deviceIMEINumber", "");
    map.putString("deviceModel", model);
    map.toJson(body);
    return true;
}

int RegisterDeviceHandler::processJson(const std::string& reply)
{
    JsonRestfulRegister::JsonRegisterResp response;
    // parse() throws on text that is not JSON and on entries with a missing or non-text member;
    // the catch turns both into the -1 of a failed call, before a store is touched.
    try {
        response.parse(reply);
    } catch (const std::exception&) {
        VESK_LOG_ERROR("RegisterDeviceHandler: processJson try catch");
        VESK_LOG_ERROR("data=[%s]", SecretMask::reply(reply).c_str());
        return -1;
    }
    // The return code is an entry of the list like the others, so it has to be searched for;
    // without one the reply counts as failed.
    if (!JsonRestfulRegister::findReturnCode(response.configs, _returnCode)) {
        VESK_LOG_ERROR("processJson Not found return_code");
        return -1;
    }
    if (_returnCode == SUCCEESS)
        return storeInfo(response.configs);
    showReturnCodeOnOled(_returnCode);
    return -1;
}

// Copies the known entries into a map, checks the two required ones, and only then writes. Names
// missing from the reply read as empty text from the map.
int RegisterDeviceHandler::storeInfo(const std::vector<JsonRestfulRegister::Config>& configs)
{
    static const char* const names[]
        = { "userSubscriptionType", "userRegisteredDay", "deviceRegisteredDay", "deviceID", "nodeAccessToken",
              "zpcUserStatusRestfulEndpoint1", "zpcUserStatusRestfulEndpoint2", "zpcRestfulEndpoint1",
              "zpcRestfulEndpoint2", "zpcWSEndpoint1", "zpcWSEndpoint2", "deviceToTelegramBotEndpoint1",
              "deviceToTelegramBotEndpoint2", "refreshWebApiToken", "alwaysConnect" };
    std::map<std::string, std::string> values;
    for (const auto& config : configs)
        for (const char* name : names)
            if (GeneralUtils::equalsIgnoreCase(config.name, name))
                values[name] = config.value;

    // Checked before the first write, so a reply without device id or node access token leaves the
    // stores as they were.
    if (values["deviceID"].empty() || values["nodeAccessToken"].empty()) {
        VESK_LOG_INFO("BAD deviceID is empty!.");
        return -1;
    }
    VESK_LOG_INFO("storeInfo deviceId=[%s]", LogText::escape(values["deviceID"]).c_str());
    VESK_LOG_INFO("storeInfo nodeAccessToken=[%s]", SecretMask::text(values["nodeAccessToken"]).c_str());
    VESK_LOG_INFO(
        "storeInfo refreshWebApiToken=[%s]", SecretMask::text(values["refreshWebApiToken"]).c_str());
    for (const char* name : { "zpcUserStatusRestfulEndpoint1", "zpcUserStatusRestfulEndpoint2",
             "zpcRestfulEndpoint1", "zpcRestfulEndpoint2", "zpcWSEndpoint1", "zpcWSEndpoint2",
             "deviceToTelegramBotEndpoint1", "deviceToTelegramBotEndpoint2" })
        VESK_LOG_INFO("storeInfo %s=[%s]", name, LogText::escape(values[name]).c_str());
    VESK_LOG_INFO("storeInfo subscriptionType=[%s]", LogText::escape(values["userSubscriptionType"]).c_str());

    RestfulInfoStore* store = _client->getRestfulInfoStore();
    SocialMediaInfoStore* social = _client->getSocialMediaInfoStore();
    store->setDate711(values["userRegisteredDay"]);
    store->setDate712(values["deviceRegisteredDay"]);
    store->setDeviceId(values["deviceID"]);
    store->setNodeAccessToken(values["nodeAccessToken"]);
    // The numbers shift by one: the cloud's first endpoint goes to slot 2 and its second to slot
    // 3, as the first place belongs to the default URL. LoginHandler::switchNewURI() rotates
    // through these status endpoints.
    store->setEndpoint2(values["zpcUserStatusRestfulEndpoint1"]);
    store->setEndpoint3(values["zpcUserStatusRestfulEndpoint2"]);
    store->setQuorEndpointUrl02(values["zpcRestfulEndpoint1"]);
    store->setQuorEndpointUrl03(values["zpcRestfulEndpoint2"]);
    store->setWsEndpointUrl01(values["zpcWSEndpoint1"]);
    store->setWsEndpointUrl02(values["zpcWSEndpoint2"]);
    social->setTelegramUrl01(values["deviceToTelegramBotEndpoint1"]);
    social->setTelegramUrl02(values["deviceToTelegramBotEndpoint2"]);
    // Item 2 is where RefreshWebApiTokenHandler::validate() reads the refresh token for the next
    // renewal.
    _client->getPrivateSettingInfoStore()->setPrivateItem(
        2, "refreshWebApiToken", values["refreshWebApiToken"]);
    // Stored only when the reply holds it, so an absent member keeps the former setting.
    // LoginHandler compares it with 2 to keep the transport running after logout.
    if (!values["alwaysConnect"].empty())
        store->setAlwaysConnect(RestfulReply::toInt(values["alwaysConnect"], 0));

    // The flag and the signal follow the writes above, so whoever reacts to the signal finds the
    // new id, tokens and endpoints in the stores.
    _client->getSystemInfoStore()->setDeviceRegister(true);
    _client->signalRESTfulDeviceRegistered();
    // Clears the same flag as a successful token renewal does.
    Configuration::getInstance()->_isUnauthorized = false;
    notify("TextId_notify_005",
        std::string("The device was registered on the Quorplatform successfully: ") + kPlatformAddress);
    if (!_email.empty())
        _client->getUserInfoStore()->setUser(_email, "");
    priorityMessage(2, "TextId_Rest_0017");
    VESK_LOG_INFO("RETURN CODE OPERATION  SUCCESS");
    return 0;
}
