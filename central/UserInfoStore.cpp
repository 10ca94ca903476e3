/*
 * Keeps the account, login time, subscription type and collection switches as numbered items held
 * by the client, with the password in a numbered text instead. The class holds no values of its
 * own, so each getter asks the client again. Most methods are a single call; setSubType also
 * adjusts the SMS settings in two other stores, and getLastLogin may write as well as read.
 */
#include "central/UserInfoStore.h"

#include <ctime>

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "common/GeneralUtils.h"

UserInfoStore::UserInfoStore(DbusManagerClient* client)
    : _pClient(client)
{
}

UserInfoStore::~UserInfoStore() = default;

int UserInfoStore::setUser(const std::string& email, const std::string& password)
{
    _pClient->setItem(100, "UserEmail", email);
    _pClient->setText(2, password, static_cast<int>(password.size()));
    return 0;
}

int UserInfoStore::getUser(std::string& email, std::string& password)
{
    std::string key;
    int length = 0;
    _pClient->getItem(100, key, email);
    _pClient->getText(2, password, length);
    return 0;
}

int UserInfoStore::setDisplayName(const std::string& name)
{
    return _pClient->setItem(51, "displayName", name);
}

int UserInfoStore::getDisplayName(std::string& name)
{
    std::string key;
    return _pClient->getItem(51, key, name);
}

int UserInfoStore::setLastLogin(unsigned long epochSeconds)
{
    return _pClient->setItem(50, "LastLogin", std::to_string(epochSeconds));
}

int UserInfoStore::getLastLogin(unsigned long& epochSeconds)
{
    std::string key;
    std::string value;
    int result = _pClient->getItem(50, key, value);
    // A failed read returns here, so epochSeconds keeps the caller's value and no new time is
    // written over the item.
    if (result != 0)
        return result;
    if (value.empty()) {
        epochSeconds = static_cast<unsigned long>(time(nullptr));
        // The result is now that of the write, not of the read.
        return setLastLogin(epochSeconds);
    }
    GeneralUtils::stringToUlong(value, epochSeconds);
    return result;
}

int UserInfoStore::setSubType(int type)
{
    // Checked before anything is written: a type such as 0 or 6 returns 0 and leaves the SMS
    // settings and item 52 as they were.
    if (type < 1 || type > 5)
        return 0;
    bool smsEnabled = type != 1;
    _pClient->getHttpdInfoStore()->setSMSEnabled(smsEnabled);
    // The switch and the limit move together: type 1 gives off and 0, type 3 gives on and 5.
    _pClient->getSocialMediaInfoStore()->setMaxSMS(smsEnabled ? 5 : 0);
    return _pClient->setItem(52, "subType", std::to_string(type));
}

int UserInfoStore::getSubType(int& type)
{
    type = 0;
    std::string key;
    std::string value;
    int result = _pClient->getItem(52, key, value);
    if (result != 0)
        return result;
    if (value.empty())
        setSubType(1);
    else
        GeneralUtils::stringToInt(value, type);
    return result;
}

int UserInfoStore::isCollectingSensor(bool& out)
{
    return _pClient->getBool(53, "CollectingSensor", out, true);
}
int UserInfoStore::setCollectingSensor(bool value)
{
    return _pClient->setBool(53, "CollectingSensor", value);
}
int UserInfoStore::isCollectingEnergy(bool& out)
{
    return _pClient->getBool(54, "CollectingEnergy", out, true);
}
int UserInfoStore::setCollectingEnergy(bool value)
{
    return _pClient->setBool(54, "CollectingEnergy", value);
}

int UserInfoStore::resetToDefault()
{
    return 0;
}
