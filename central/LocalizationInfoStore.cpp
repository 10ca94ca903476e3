/*
 * Stores language codes, a postal address and a position as items behind the client, which must
 * not be null because the methods use it untested. The three language items are stored
 * independently, but a blank current language falls back to the interface language, which in turn
 * falls back to "en". The plain setters only store; setGpsLatLng also raises a signal.
 */
#include "central/LocalizationInfoStore.h"

#include "central/DbusManagerClient.h"
#include "common/veskEncry.h"
#include "records/JsonMap.h"
#include "records/LanguageCode.h"

LocalizationInfoStore::LocalizationInfoStore(DbusManagerClient* client)
    : _pClient(client)
{
}

LocalizationInfoStore::~LocalizationInfoStore() = default;

std::string LocalizationInfoStore::defaultLanguage()
{
    return "en";
}

int LocalizationInfoStore::setLanguage(const std::string& code)
{
    if (languageCodeIndex(code) == 0)
        return -1;
    return _pClient->setItem(700, "Language", code);
}

// Replaces a blank item, or one stored under another key, with "en", so later reads find a valid
// code. A failed read returns early, since a setting that could not be read must not be
// overwritten.
int LocalizationInfoStore::getLanguage(std::string& code)
{
    std::string key;
    std::string value;
    int result = _pClient->getItem(700, key, value);
    if (result != 0)
        return result;
    if (key == "Language" && !value.empty()) {
        code = value;
        return result;
    }
    code = defaultLanguage();
    return setLanguage(code);
}

int LocalizationInfoStore::resetLanguage()
{
    return setLanguage(defaultLanguage());
}
int LocalizationInfoStore::resetToDefault()
{
    return resetLanguage();
}

int LocalizationInfoStore::getLanguageCodesJson(std::string& text)
{
    text = languageCodesToJsonArray();
    return 0;
}

int LocalizationInfoStore::getCurrentLanguage(std::string& code)
{
    std::string key;
    int result = _pClient->getItem(701, key, code);
    if (result == 0 && code.empty())
        return getLanguage(code);
    return result;
}

int LocalizationInfoStore::setCurrentLanguage(const std::string& code)
{
    return _pClient->setItem(701, "curLag", code);
}

// Answers "en" for a blank item without storing it, unlike getLanguage.
int LocalizationInfoStore::getLanguageZpc(std::string& code)
{
    std::string key;
    int result = _pClient->getItem(702, key, code);
    if (result == 0 && code.empty())
        code = defaultLanguage();
    return result;
}

int LocalizationInfoStore::setLanguageZpc(const std::string& code)
{
    return _pClient->setItem(702, "languageZPC", code);
}

int LocalizationInfoStore::setAddress(const std::string& address)
{
    return _pClient->setItem(709, "address", address);
}

int LocalizationInfoStore::getAddress(std::string& address)
{
    std::string key;
    return _pClient->getItem(709, key, address);
}

int LocalizationInfoStore::setGps(const std::string& gps)
{
    return _pClient->setItem(710, "gps", gps);
}

int LocalizationInfoStore::getGps(std::string& gps)
{
    std::string key;
    return _pClient->getItem(710, key, gps);
}

// Packs both numbers into one JSON object and stores its base64 text. The signal comes after the
// write, so a listener does not read the item too early; the result reports the write alone.
int LocalizationInfoStore::setGpsLatLng(double latitude, double longitude)
{
    JsonMap map;
    map.putDouble("lat", latitude);
    map.putDouble("lng", longitude);
    std::string json;
    map.toJson(json);
    int result = setGps(veskEncry::base64Encode(json));
    _pClient->signalLocationChanged();
    return result;
}
