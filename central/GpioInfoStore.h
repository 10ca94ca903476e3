#ifndef VESK_CENTRAL_GPIOINFOSTORE_H
#define VESK_CENTRAL_GPIOINFOSTORE_H

class DbusManagerClient;

class GpioInfoStore {
public:
    explicit GpioInfoStore(DbusManagerClient* client)
        : _pClient(client)
    {
    }
    virtual ~GpioInfoStore() = default;

private:
    DbusManagerClient* _pClient;
};

#endif
