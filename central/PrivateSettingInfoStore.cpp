/*
 * Maps a small per-program index to a global item number and passes reads and writes on to
 * DbusManagerClient. Integers travel the same string path as decimal text.
 */
#include "central/PrivateSettingInfoStore.h"

#include "central/DbusManagerClient.h"
#include "common/GeneralUtils.h"

namespace {
bool validIndex(int index)
{
    return index >= 0 && index <= 99;
}
} // namespace

PrivateSettingInfoStore::PrivateSettingInfoStore(DbusManagerClient* client)
    : _pClient(client)
{
}

PrivateSettingInfoStore::~PrivateSettingInfoStore() = default;

// App id 3 and index 7 give 1000 + 300 + 7 = 1307. Callers check _pClient and the index first: the
// pointer is dereferenced here, and index 100 would land in the next app's block.
int PrivateSettingInfoStore::itemId(int index) const
{
    return 1000 + 100 * _pClient->getAppId() + index;
}

int PrivateSettingInfoStore::setPrivateItem(int index, const std::string& key, const std::string& value)
{
    if (!_pClient || key.empty() || value.empty() || !validIndex(index))
        return 0;
    return _pClient->setItem(itemId(index), key, value);
}

int PrivateSettingInfoStore::clearPrivateItem(int index)
{
    if (!_pClient || !validIndex(index))
        return 0;
    return _pClient->setItem(itemId(index), "", "");
}

int PrivateSettingInfoStore::getPrivateItem(int index, std::string& key, std::string& value)
{
    if (!_pClient || !validIndex(index))
        return 0;
    return _pClient->getItem(itemId(index), key, value);
}

int PrivateSettingInfoStore::setPrivateInt(int index, int number)
{
    const std::string text = std::to_string(number);
    return setPrivateItem(index, text, text);
}

int PrivateSettingInfoStore::getPrivateInt(int index, int& number)
{
    if (!_pClient || !validIndex(index))
        return 0;
    std::string key;
    std::string value;
    int result = _pClient->getItem(itemId(index), key, value);
    if (result != 0)
        return result;
    // An item with no value yet reads as 0 and is written as "0", so the result returned is that
    // of the write.
    if (value.empty()) {
        number = 0;
        return setPrivateInt(index, 0);
    }
    GeneralUtils::stringToInt(value, number);
    return result;
}
