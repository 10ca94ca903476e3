#ifndef VESK_NETWORK_CONNMAN_DBUSCONNMANAGENTSERVER_H
#define VESK_NETWORK_CONNMAN_DBUSCONNMANAGENTSERVER_H

#include <gio/gio.h>
#include <string>

typedef struct _ConnmanAgent ConnmanAgent;

// veskNetwork's ConnMan agent: owns "vesk.agent", exports "/vesk/agent" and
// answers ConnMan's credential requests with the name and passphrase it was
// given. Calls from any sender but the owner of "net.connman" are refused.
// The exported object and the credentials are shared by the whole process.
class DbusConnmanAgentServer {
public:
    DbusConnmanAgentServer() = default;
    ~DbusConnmanAgentServer();
    DbusConnmanAgentServer(const DbusConnmanAgentServer&) = delete;
    DbusConnmanAgentServer& operator=(const DbusConnmanAgentServer&) = delete;

    // Empties the last error, requests the bus name (completed on the GLib
    // loop) and keeps the credentials; true.
    bool init(const std::string& name, const std::string& passphrase);
    void uninit();
    // Waits until the agent object is exported; false when it was not
    // within the time given.
    static bool waitExported(int milliseconds);

    static std::string getLastError();

private:
    static void onNameAcquired(GDBusConnection* connection, const gchar* name, gpointer data);
    static gboolean handleRequestInput(ConnmanAgent* skeleton, GDBusMethodInvocation* invocation,
        const gchar* service, GVariant* fields, gpointer data);
    static gboolean handleCancel(ConnmanAgent* skeleton, GDBusMethodInvocation* invocation, gpointer data);
    static gboolean handleRelease(ConnmanAgent* skeleton, GDBusMethodInvocation* invocation, gpointer data);
    static gboolean handleReportError(ConnmanAgent* skeleton, GDBusMethodInvocation* invocation,
        const gchar* service, const gchar* error, gpointer data);
    // False, with an access-denied reply, when the caller is not ConnMan.
    static bool fromConnman(GDBusMethodInvocation* invocation);

    guint _ownerId = 0;
};

#endif
