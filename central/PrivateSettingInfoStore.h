#ifndef VESK_CENTRAL_PRIVATESETTINGINFOSTORE_H
#define VESK_CENTRAL_PRIVATESETTINGINFOSTORE_H

#include <string>

class DbusManagerClient;

// A private block of items per program: item 1000 + 100 x app id + index,
// index 0 to 99. Refused requests return 0 and touch nothing.
class PrivateSettingInfoStore {
public:
    explicit PrivateSettingInfoStore(DbusManagerClient* client);
    virtual ~PrivateSettingInfoStore();

    int setPrivateItem(int index, const std::string& key, const std::string& value);
    int getPrivateItem(int index, std::string& key, std::string& value);
    // Empties key and value (setPrivateItem refuses empty ones).
    int clearPrivateItem(int index);
    // The number's decimal text is both key and value.
    int setPrivateInt(int index, int number);
    int getPrivateInt(int index, int& number);

private:
    int itemId(int index) const;

    DbusManagerClient* _pClient;
};

#endif
