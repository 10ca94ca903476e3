#ifndef VESK_CENTRAL_SENSORDATAINFOSTORE_H
#define VESK_CENTRAL_SENSORDATAINFOSTORE_H

class DbusManagerClient;

class SensorDataInfoStore {
public:
    explicit SensorDataInfoStore(DbusManagerClient* client)
        : _pClient(client)
    {
    }
    virtual ~SensorDataInfoStore() = default;

private:
    DbusManagerClient* _pClient;
};

#endif
