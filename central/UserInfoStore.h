#ifndef VESK_CENTRAL_USERINFOSTORE_H
#define VESK_CENTRAL_USERINFOSTORE_H

#include <string>

class DbusManagerClient;

// The cloud account, display name, last login, subscription type and the
// data-collection switches.
class UserInfoStore {
public:
    explicit UserInfoStore(DbusManagerClient* client);
    virtual ~UserInfoStore();

    // Item 100 and text 2; both return 0.
    int setUser(const std::string& email, const std::string& password);
    int getUser(std::string& email, std::string& password);

    int setDisplayName(const std::string& name);
    int getDisplayName(std::string& name);

    int setLastLogin(unsigned long epochSeconds);
    // An empty item gives the current time, which is written back.
    int getLastLogin(unsigned long& epochSeconds);

    // Types 1 to 5; type 1 switches SMS off, the others on with 5 a day.
    int setSubType(int type);
    int getSubType(int& type);

    int isCollectingSensor(bool& out);
    int setCollectingSensor(bool value);
    int isCollectingEnergy(bool& out);
    int setCollectingEnergy(bool value);

    int resetToDefault();

private:
    DbusManagerClient* _pClient;
};

#endif
