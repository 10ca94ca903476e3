#ifndef VESK_CENTRAL_USERINFOSTORE_H
#define VESK_CENTRAL_USERINFOSTORE_H

#include <string>
class DbusManagerClient;

class UserInfoStore {
public:
    explicit UserInfoStore(DbusManagerClient* client)
        : _pClient(client)
    {
    }
    virtual ~UserInfoStore() = default;

    // The account's e-mail (item 100) and password (text 2).
    int getUser(std::string& email, std::string& password);

private:
    DbusManagerClient* _pClient;
};

#endif
