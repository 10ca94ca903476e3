#ifndef VESK_CENTRAL_LOCALIZATIONINFOSTORE_H
#define VESK_CENTRAL_LOCALIZATIONINFOSTORE_H

class DbusManagerClient;

class LocalizationInfoStore {
public:
    explicit LocalizationInfoStore(DbusManagerClient* client)
        : _pClient(client)
    {
    }
    virtual ~LocalizationInfoStore() = default;

private:
    DbusManagerClient* _pClient;
};

#endif
