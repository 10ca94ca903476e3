/*
 * Serves the text table of the stored language as base64 inside a JSON object. GET turns the
 * language into a file path; if the code is unknown or the file is absent, it switches to the
 * default language and stores that choice, so a GET can change the setting.
 */
#include "httpd/info/ListTextIdsHandler.h"

#include "central/DbusManagerClient.h"
#include "central/LocalizationInfoStore.h"
#include "common/FileUtils.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "common/veskEncry.h"
#include "records/LanguageCode.h"

#include <nlohmann/json.hpp>

namespace {

// Joins the code into the path without a check of its own, so callers must test the code before
// opening the file.
std::string languageFile(const std::string& language)
{
    return VeskEnvironment::path("/opt/vesk/www/lang/" + language + ".json");
}

} // namespace

ListTextIdsHandler::ListTextIdsHandler(DbusManagerClient* client)
    : _client(client)
{
}

int ListTextIdsHandler::handleGet(std::string& reply)
{
    LocalizationInfoStore* localization = _client->getLocalizationInfoStore();
    std::string language;
    localization->getLanguage(language);
    // Only a code of the language table names a file; anything else is
    // repaired to the default like a language without one.
    std::string path = languageFile(language);
    // The table test comes first, so an unknown code never reaches the file system.
    if (languageCodeIndex(language) == 0 || !FileUtils::exists(path.c_str())) {
        language = LocalizationInfoStore::defaultLanguage();
        localization->setLanguage(language);
        path = languageFile(language);
    }
    VESK_LOG_INFO("languageJsonPath=[%s]\n", path.c_str());
    std::string content;
    FileUtils::readToString(path.c_str(), content);
    // Base64 is plain ASCII, so dump() cannot throw here even if the file holds invalid UTF-8.
    reply = nlohmann::json { { "textIds", veskEncry::base64Encode(content) } }.dump();
    return 0;
}

int ListTextIdsHandler::handlePost(const std::string& /*body*/, std::string& /*reply*/)
{
    return 0;
}
