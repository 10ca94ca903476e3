#ifndef VESK_CENTRAL_SOCIALMEDIAINFOSTORE_H
#define VESK_CENTRAL_SOCIALMEDIAINFOSTORE_H

class DbusManagerClient;

class SocialMediaInfoStore {
public:
    explicit SocialMediaInfoStore(DbusManagerClient* client)
        : _pClient(client)
    {
    }
    virtual ~SocialMediaInfoStore() = default;

private:
    DbusManagerClient* _pClient;
};

#endif
