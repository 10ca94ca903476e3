/*
 * Reads and changes the portal language together with the flag that says whether it is set
 * remotely. GET takes the flag from one store and the language from another and joins them in one
 * record. POST checks the body, saves the flag, and then picks and saves the language.
 */
#include "httpd/info/LanguageHandler.h"

#include "central/DbusManagerClient.h"
#include "central/LocalizationInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "httpd/info/user/BodyFields.h"
#include "records/JsonLanguageSetting.h"
#include "records/LanguageCode.h"

LanguageHandler::LanguageHandler(DbusManagerClient* client)
    : _client(client)
{
}

int LanguageHandler::handleGet(std::string& reply)
{
    JsonLanguageSetting setting;
    bool remote = false;
    _client->getRestfulInfoStore()->getLanguageIsSetByZpc(remote);
    std::string language;
    _client->getLocalizationInfoStore()->getCurrentLanguage(language);
    setting.setEnableRemote(remote);
    setting.setLanguage(language);
    setting.toJson(reply);
    return 0;
}

int LanguageHandler::handlePost(const std::string& body, std::string& reply)
{
    if (body.empty())
        return 0;
    reply = makeReturnCodeResponse(kReturnCodeOk, "Ok");
    // A missing member takes its default; a body that is no object, has a
    // member of another type or a text no item can hold changes nothing.
    if (!bodyMembersHaveTypes(body, { { "enableRemote", BodyType::Bool }, { "Language", BodyType::Text } }))
        return -2;
    JsonLanguageSetting setting;
    setting.parse(body);
    if (!fitsCentralItem(setting.getLanguage()))
        return -2;
    LocalizationInfoStore* localization = _client->getLocalizationInfoStore();
    // Saved before the language is looked up in the table, so the flag changes even when the
    // language below is turned down.
    _client->getRestfulInfoStore()->setLanguageIsSetByZpc(setting.getEnableRemote());
    // The posted language is only the starting value: with enableRemote true, getLanguageZpc may
    // replace it.
    std::string language = setting.getLanguage();
    if (setting.getEnableRemote())
        localization->getLanguageZpc(language);
    // Index 0 means the code is not in the table; such a language leaves both stored values as
    // they are.
    if (!language.empty() && languageCodeIndex(language) != 0) {
        localization->setLanguage(language);
        localization->setCurrentLanguage(language);
    }
    return 0;
}
