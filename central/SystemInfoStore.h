#ifndef VESK_CENTRAL_SYSTEMINFOSTORE_H
#define VESK_CENTRAL_SYSTEMINFOSTORE_H

class DbusManagerClient;

class SystemInfoStore {
public:
    explicit SystemInfoStore(DbusManagerClient* client)
        : _pClient(client)
    {
    }
    virtual ~SystemInfoStore() = default;

private:
    DbusManagerClient* _pClient;
};

#endif
