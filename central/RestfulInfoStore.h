#ifndef VESK_CENTRAL_RESTFULINFOSTORE_H
#define VESK_CENTRAL_RESTFULINFOSTORE_H

class DbusManagerClient;

class RestfulInfoStore {
public:
    explicit RestfulInfoStore(DbusManagerClient* client)
        : _pClient(client)
    {
    }
    virtual ~RestfulInfoStore() = default;

private:
    DbusManagerClient* _pClient;
};

#endif
