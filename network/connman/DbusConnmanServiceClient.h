#ifndef VESK_NETWORK_CONNMAN_DBUSCONNMANSERVICECLIENT_H
#define VESK_NETWORK_CONNMAN_DBUSCONNMANSERVICECLIENT_H

#include "network/connman/ConnmanCommon.h"

#include <string>

typedef struct _ConnmanService ConnmanService;

// Client of one ConnMan service by its object path.
class DbusConnmanServiceClient {
public:
    DbusConnmanServiceClient();
    virtual ~DbusConnmanServiceClient();
    DbusConnmanServiceClient(const DbusConnmanServiceClient&) = delete;
    DbusConnmanServiceClient& operator=(const DbusConnmanServiceClient&) = delete;

    // A missing bus or proxy resets the board. A path that is no ConnMan
    // service path is refused.
    bool init(const std::string& path);
    void uninit();

    bool connect();
    bool disconnect();
    bool remove();
    // Always true.
    bool setAutoConnect(bool on);
    // The service's own "State" as a ConnmanState; undetermined when unread.
    int getState();

    // The last "State" and "Error" any service reported, process-wide.
    static std::string getLastState();
    static std::string getLastError();

private:
    static gboolean onPropertyChanged(
        ConnmanService* proxy, const gchar* name, GVariant* value, gpointer self);
    bool call(gboolean (*method)(ConnmanService*, GCancellable*, GError**));

    ConnmanService* _proxy = nullptr;
    GDBusConnection* _bus = nullptr;
    GError* _busError = nullptr;
    GError* _proxyError = nullptr;
    GError* _error = nullptr;
    bool _usable = true;
};

#endif
