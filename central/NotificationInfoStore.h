#ifndef VESK_CENTRAL_NOTIFICATIONINFOSTORE_H
#define VESK_CENTRAL_NOTIFICATIONINFOSTORE_H

class DbusManagerClient;

class NotificationInfoStore {
public:
    explicit NotificationInfoStore(DbusManagerClient* client)
        : _pClient(client)
    {
    }
    virtual ~NotificationInfoStore() = default;

private:
    DbusManagerClient* _pClient;
};

#endif
