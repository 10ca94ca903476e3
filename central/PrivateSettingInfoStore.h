#ifndef VESK_CENTRAL_PRIVATESETTINGINFOSTORE_H
#define VESK_CENTRAL_PRIVATESETTINGINFOSTORE_H

class DbusManagerClient;

class PrivateSettingInfoStore {
public:
    explicit PrivateSettingInfoStore(DbusManagerClient* client)
        : _pClient(client)
    {
    }
    virtual ~PrivateSettingInfoStore() = default;

private:
    DbusManagerClient* _pClient;
};

#endif
