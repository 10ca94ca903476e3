#ifndef VESK_NETWORK_CONNMAN_DBUSCONNMANMANAGERCLIENT_H
#define VESK_NETWORK_CONNMAN_DBUSCONNMANMANAGERCLIENT_H

#include "network/connman/ConnmanCommon.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

typedef struct _ConnmanManager ConnmanManager;

// Client of ConnMan's Manager ("/" of "net.connman" on the system bus).
class DbusConnmanManagerClient {
public:
    using StateCallback = std::function<void(const std::string&)>;
    using ServiceList = std::map<std::string, std::vector<std::string>>;

    DbusConnmanManagerClient();
    virtual ~DbusConnmanManagerClient();
    DbusConnmanManagerClient(const DbusConnmanManagerClient&) = delete;
    DbusConnmanManagerClient& operator=(const DbusConnmanManagerClient&) = delete;

    // Bus, proxy and the PropertyChanged subscription; true when the proxy
    // exists. Without a system bus the board is reset.
    bool init();
    void uninit();

    // One callback for the whole process, called on the GLib loop thread
    // with every new "State" of the Manager.
    static void setStateCallback(StateCallback callback);

    // Nonzero only without a proxy.
    int getProperties();
    int getState();
    // Every technology's scalar properties merged, plus "path", "name" and
    // "type" as JSON arrays of texts.
    bool getTechnologies(std::map<std::string, std::string>& table, int& count);
    // Keys "psk" (object paths), "ssid", "strength" and "state".
    bool getServices(ServiceList& list, int& count);
    bool getTetheringClients(std::vector<std::string>& list);
    bool registerAgent(const std::string& path);
    bool unregisterAgent();

    // " \"a\", \"b\"," -> "[\"a\", \"b\"]"; empty -> "[]".
    static void toJsonArray(std::string& text);

private:
    static gboolean onPropertyChanged(
        ConnmanManager* proxy, const gchar* name, GVariant* value, gpointer self);

    ConnmanManager* _proxy = nullptr;
    GDBusConnection* _bus = nullptr;
    GError* _error = nullptr;
    std::map<std::string, std::string> _properties;
    std::string _agentPath;
};

#endif
