/*
 * Builds and sends a notification e-mail to the account's own address. getJson() wraps the message
 * in an HTML template through buildEmailBody() and adds the identity from the credentials, which
 * validate() in the base class must have read before. processJson() leaves the outcome to
 * settleReply(), with gEmailFailed remembering a failure already notified.
 */
#include "restful/EmailHandler.h"

#include "central/DbusManagerClient.h"
#include "central/LocalizationInfoStore.h"
#include "central/NotificationInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/FileUtils.h"
#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/TimeUtils.h"
#include "common/VeskEnvironment.h"
#include "common/veskEncry.h"
#include "records/JsonMap.h"
#include "records/LanguageCode.h"
#include "records/RestfulKeys.h"
#include "restful/SecretMask.h"

std::atomic<bool> gEmailFailed { false };

namespace {

const char* const kEmailFolder = "/opt/vesk/email/";

// Language "de" gives /opt/vesk/email/de_notify.html, or de_max_per_day.html for the last mail of
// the day, before VeskEnvironment maps the path.
std::string templatePath(const std::string& language, bool lastOfDay)
{
    return VeskEnvironment::path(
        std::string(kEmailFolder) + language + (lastOfDay ? "_max_per_day.html" : "_notify.html"));
}

} // namespace

std::string EmailHandler::getPath()
{
    return "/DeviceManager/deviceSendEmail";
}

std::string EmailHandler::buildEmailBody(const std::string& message)
{
    std::string displayName;
    _client->getUserInfoStore()->getDisplayName(displayName);
    SocialMediaInfoStore* social = _client->getSocialMediaInfoStore();
    int maxEmail = 0;
    int sentToday = 0;
    social->getMaxEmail(maxEmail);
    social->getEmailCount(sentToday);
    LocalizationInfoStore* localization = _client->getLocalizationInfoStore();
    std::string language;
    localization->getCurrentLanguage(language);
    // The current language comes first; the other language setting is asked only when that one is
    // empty.
    if (language.empty())
        localization->getLanguage(language);
    // The code becomes part of a file name: only known codes are used.
    if (languageCodeIndex(language) == 0)
        language = RestfulKeys::languageEn;

    // True when this mail uses up the daily limit: with a limit of 10, 9 sent gives 10 >= 10 and
    // the max_per_day page, while 8 sent gives the normal one.
    const bool lastOfDay = sentToday + 1 >= maxEmail;
    std::string path = templatePath(language, lastOfDay);
    // A known language may have no template on disk, so the English page takes its place.
    if (!FileUtils::exists(path.c_str()))
        path = templatePath(RestfulKeys::languageEn, lastOfDay);
    std::string page;
    FileUtils::readToString(path.c_str(), page);

    std::string location;
    localization->getAddress(location);
    // The address is stored in base64 and must be decoded before it goes into the page.
    if (!location.empty())
        location = veskEncry::base64Decode(location);
    GeneralUtils::replaceAll(page, "_user_name_", displayName);
    GeneralUtils::replaceAll(page, "_message_", veskEncry::base64Decode(message));
    GeneralUtils::replaceAll(page, "_date_", TimeUtils::currentDateTime());
    GeneralUtils::replaceAll(page, "_location_", location);
    std::string encoded = veskEncry::base64Encode(page);
    // Without a template the page stays empty. The message is already base64, so it can go out
    // unchanged in the same body field.
    return encoded.empty() ? message : encoded;
}

bool EmailHandler::getJson(std::string& body)
{
    std::string deviceName;
    _client->getSystemInfoStore()->getDeviceName(deviceName);
    _subject = "[Quorplatform][Device] Notification From " + deviceName;
    const std::string emailBody = buildEmailBody(_message);
    const std::string attachment = _attachment.empty() ? std::string() : veskEncry::base64Encode(_attachment);
    _recipientList = _credentials.email;
    JsonMap map;
    putIdentity(map);
    map.putString("recipientEmailList", _recipientList);
    map.putString("emailSubject", _subject);
    map.putString("emailBodyB64", emailBody);
    map.putString("emailAttachmentB64", attachment);
    map.toJson(body);
    VESK_LOG_INFO("getJson body=[%s]", SecretMask::reply(body).c_str());
    return true;
}

int EmailHandler::processJson(const std::string& reply)
{
    // Kind is const, but its failed member is a reference, so settleReply() can still change
    // gEmailFailed through it.
    static const Kind email
        = { "EmailHandler", &SocialMediaInfoStore::incrementEmailCount, "TextId_notify_300",
              "The email was sent successfully", "TextId_notify_302", "The email sent failed", gEmailFailed };
    return settleReply(reply, email);
}
