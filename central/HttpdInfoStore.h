#ifndef VESK_CENTRAL_HTTPDINFOSTORE_H
#define VESK_CENTRAL_HTTPDINFOSTORE_H

class DbusManagerClient;

class HttpdInfoStore {
public:
    explicit HttpdInfoStore(DbusManagerClient* client)
        : _pClient(client)
    {
    }
    virtual ~HttpdInfoStore() = default;

private:
    DbusManagerClient* _pClient;
};

#endif
