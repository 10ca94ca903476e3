/*
 * Gives one shared spelling to the JSON keys, header names and fixed values exchanged with the
 * cloud, as constants that are used without an object. Being static inline, they are defined in
 * the header itself and are one object across all the files that include it. The quoted text is
 * what gets compared or sent, so changing it changes the protocol, while renaming an identifier
 * does not. ConfigDeviceHandler matches setting names against literals of its own, so a changed
 * key must be changed there too.
 */
#ifndef VESK_RECORDS_RESTFULKEYS_H
#define VESK_RECORDS_RESTFULKEYS_H

#include <string>

// Vocabulary of the cloud REST and websocket protocols: JSON keys, header
// names and values, value types, capability, cipher, hash and role names.
class RestfulKeys {
public:
    // The virtual destructor makes the class polymorphic, although all its data is static and an
    // instance would carry no keys of its own.
    virtual ~RestfulKeys() = default;

    // HTTP headers and account keys
    static inline const std::string userAgent { "User-Agent" };
    static inline const std::string contentType { "Content-Type" };
    // Holds the same text as accountEmailId further down; a change to one must be made to both, or
    // the two groups stop naming the same key.
    static inline const std::string emailId { "emailID" };
    static inline const std::string userPassword { "userPassword" };
    // The text ends in a capital "ID" while the identifier does not; accountDeviceId repeats the
    // same text.
    static inline const std::string deviceId { "deviceID" };
    static inline const std::string deviceAuthenPass { "deviceAuthenPass" };
    static inline const std::string deviceType { "deviceType" };
    static inline const std::string telegramId { "telegramId" };
    static inline const std::string syncUnixTimeDivisor { "syncUnixTimeDivisor" };
    static inline const std::string nodeAccessTokenHashType { "nodeAccessTokenHashType" };
    static inline const std::string nodeAccessTokenHash { "nodeAccessTokenHash" };
    static inline const std::string refreshTokenHashType { "refreshTokenHashType" };
    static inline const std::string refreshTokenHash { "refreshTokenHash" };
    static inline const std::string tokenId { "tokenId" };
    static inline const std::string bearerToken { "bearerToken" };
    static inline const std::string hblob { "hblob" };
    static inline const std::string cipherType { "cipherType" };
    static inline const std::string authenticationCode { "authenticationCode" };
    static inline const std::string authorization { "Authorization" };
    // There is no trailing space in the text, so a header value built from it needs a space added
    // before the token.
    static inline const std::string bearer { "Bearer" };
    static inline const std::string softwareVersion { "softwareVersion" };
    static inline const std::string hwSubscription { "hwSubscription" };

    // Methods and content types
    static inline const std::string methodGet { "GET" };
    static inline const std::string methodPost { "POST" };
    static inline const std::string contentBase64 { "text/base64" };
    static inline const std::string contentJson { "application/json" };

    // Language codes
    static inline const std::string languageVi { "vi" };
    static inline const std::string languageEn { "en" };

    // Value-type names
    static inline const std::string typeInt { "int" };
    static inline const std::string typeString { "string" };
    static inline const std::string typeBase64 { "base64" };
    static inline const std::string typeNone { "none" };
    static inline const std::string typeBoolean { "boolean" };
    // Marks a value that is base64 text around a JSON document, so it has to be decoded before it
    // is parsed. The Telegram registration arrives this way.
    static inline const std::string typeBase64Json { "base64/json" };

    // Device settings
    static inline const std::string quorNodeControllerVersion { "quorNodeControllerVersion" };
    static inline const std::string alwaysConnect { "alwaysConnect" };
    static inline const std::string countryCode { "countryCode" };
    // ConfigDeviceHandler takes this setting as an integer, whereas JsonTypedSettings declares the
    // same key as a text field.
    static inline const std::string utcTimeZoneOffset { "utcTimeZoneOffset" };
    static inline const std::string timeZoneId { "timeZoneID" };
    // The value is a code such as "en"; ConfigDeviceHandler refuses one that is not in the
    // language table.
    static inline const std::string language { "language" };
    static inline const std::string deviceIpAddress { "deviceIPAddress" };
    static inline const std::string deviceHotspotModeAfterPowerUpTime { "deviceHotspotModeAfterPowerUpTime" };
    // Shares its beginning with the Min, Max and Blocked keys below, so it must be matched as a
    // whole name and never by prefix.
    static inline const std::string devicePollingNodePeriod { "devicePollingNodePeriod" };
    static inline const std::string syncUnixTimeDivisorRecommend { "syncUnixTimeDivisorRecommend" };
    static inline const std::string deviceHeartbeatPeriod { "deviceHeartbeatPeriod" };
    static inline const std::string deviceName { "deviceName" };
    static inline const std::string deviceStatus { "deviceStatus" };
    static inline const std::string quorConfigId { "quorConfigId" };
    // ConfigDeviceHandler recognises this name but stores nothing for it.
    static inline const std::string maxAllowEmailDeviceSendPerDay { "maxAllowEmailDeviceSendPerDay" };

    // User and node account
    static inline const std::string accountEmailId { "emailID" };
    // Ends in "Id", whereas JsonUserInfoReply reads "nodeID"; JSON keys are case-sensitive, so the
    // two do not stand in for each other.
    static inline const std::string nodeId { "nodeId" };
    static inline const std::string username { "username" };
    static inline const std::string userRole { "userRole" };
    static inline const std::string userStatus { "userStatus" };
    static inline const std::string userType { "userType" };
    static inline const std::string userSubscriptionType { "userSubscriptionType" };
    static inline const std::string userRegisteredDay { "userRegisteredDay" };
    static inline const std::string deviceRegisteredDay { "deviceRegisteredDay" };
    static inline const std::string accountDeviceId { "deviceID" };
    static inline const std::string nodeAccessToken { "nodeAccessToken" };

    // Node crypto capabilities
    static inline const std::string nodeHashTypesSupport { "nodeHashTypesSupport" };
    static inline const std::string nodeSignatureTypesSupport { "nodeSignatureTypesSupport" };
    static inline const std::string nodeSymmetricEncryptionTypesSupport {
        "nodeSymmetricEncryptionTypesSupport"
    };
    static inline const std::string nodeAsymmetricEncryptionTypesSupport {
        "nodeAsymmetricEncryptionTypesSupport"
    };
    static inline const std::string nodeHashTypeRecommend { "nodeHashTypeRecommend" };
    static inline const std::string nodeSignatureTypeRecommend { "nodeSignatureTypeRecommend" };
    static inline const std::string nodeSymmetricEncryptionTypeRecommend {
        "nodeSymmetricEncryptionTypeRecommend"
    };
    static inline const std::string nodeAsymmetricEncryptionTypeRecommend {
        "nodeAsymmetricEncryptionTypeRecommend"
    };

    // Endpoints
    static inline const std::string zpcWSEndpoint1 { "zpcWSEndpoint1" };
    static inline const std::string zpcWSEndpoint2 { "zpcWSEndpoint2" };
    // The number in the key is not the number of the store slot: ConfigDeviceHandler puts endpoint
    // 1 in setQuorEndpointUrl02 and endpoint 2 in setQuorEndpointUrl03.
    static inline const std::string zpcRestfulEndpoint1 { "zpcRestfulEndpoint1" };
    static inline const std::string zpcRestfulEndpoint2 { "zpcRestfulEndpoint2" };
    // Shifted in the same way: user-status endpoint 1 goes to setEndpoint2 and endpoint 2 to
    // setEndpoint3.
    static inline const std::string zpcUserStatusRestfulEndpoint1 { "zpcUserStatusRestfulEndpoint1" };
    static inline const std::string zpcUserStatusRestfulEndpoint2 { "zpcUserStatusRestfulEndpoint2" };
    static inline const std::string deviceToTelegramBotEndpoint1 { "deviceToTelegramBotEndpoint1" };
    static inline const std::string deviceToTelegramBotEndpoint2 { "deviceToTelegramBotEndpoint2" };
    static inline const std::string mqttEndpoint { "mqttEndpoint" };
    static inline const std::string mqttAcessToken { "mqttAcessToken" };
    static inline const std::string mqttSubM2M { "mqttSubM2M" };

    // Requests, replies and polling
    static inline const std::string registerTelegram { "registerTelegram" };
    // The numeric result of a reply; returnCodeName is its separate text counterpart, and
    // JsonWebApiToken carries both.
    static inline const std::string returnCode { "returnCode" };
    static inline const std::string returnCodeName { "returnCodeName" };
    static inline const std::string refreshWebApiToken { "refreshWebApiToken" };
    static inline const std::string sessionId { "sessionID" };
    static inline const std::string devicePollingPrimaryEndpointsPeriod {
        "devicePollingPrimaryEndpointsPeriod"
    };
    static inline const std::string devicePollingNodePeriodMin { "devicePollingNodePeriodMin" };
    static inline const std::string devicePollingNodePeriodMax { "devicePollingNodePeriodMax" };
    // Stored through setPollingNodePeriod, while the plain devicePollingNodePeriod goes to
    // setPollingNodePeriod213; the two values are kept apart.
    static inline const std::string devicePollingNodePeriodBlocked { "devicePollingNodePeriodBlocked" };
    static inline const std::string deviceVisualGraphicProgrammingMode {
        "deviceVisualGraphicProgrammingMode"
    };
    static inline const std::string notifyMessage { "notifyMessage" };
    static inline const std::string md5M2M { "md5M2M" };

    // Capabilities (also the keys of system items 25 to 30)
    static inline const std::string oledSupported { "OledSupported" };
    static inline const std::string sensorSupported { "SensorSupported" };
    static inline const std::string switchBtnSupported { "SwitchBtnSupported" };
    static inline const std::string websocketSupported { "WebsocketSupported" };
    static inline const std::string restfulSupported { "RestfulSupported" };
    static inline const std::string localCentralSupported { "LocalCentralSupported" };

    // Cipher and hash names
    static inline const std::string cipherAes128 { "AES-128" };
    static inline const std::string hashSha1 { "SHA-1" };
    static inline const std::string hashSha256 { "SHA-256" };
    static inline const std::string hashSha512 { "SHA-512" };

    // Role names
    static inline const std::string roleOwner { "Owner" };
    static inline const std::string roleViewer { "Viewer" };
    static inline const std::string roleEditor { "Editor" };

    // Default version text of the hardware items
    static inline const std::string defaultVersion { "1.00" };
};

#endif
