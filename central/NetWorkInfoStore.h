#ifndef VESK_CENTRAL_NETWORKINFOSTORE_H
#define VESK_CENTRAL_NETWORKINFOSTORE_H

class DbusManagerClient;

class NetWorkInfoStore {
public:
    explicit NetWorkInfoStore(DbusManagerClient* client)
        : _pClient(client)
    {
    }
    virtual ~NetWorkInfoStore() = default;

private:
    DbusManagerClient* _pClient;
};

#endif
