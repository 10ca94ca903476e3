#include "central/UserInfoStore.h"

#include "central/DbusManagerClient.h"

int UserInfoStore::getUser(std::string& email, std::string& password)
{
    if (!_pClient)
        return -1;
    std::string key;
    _pClient->getItem(100, key, email);
    int length = 0;
    _pClient->getText(2, password, length);
    return 0;
}
