#ifndef VESK_NETWORK_CONNMAN_DBUSCONNMANAGENTSERVER_H
#define VESK_NETWORK_CONNMAN_DBUSCONNMANAGENTSERVER_H

#include <gio/gio.h>
#include <string>

typedef struct _ConnmanAgent ConnmanAgent;

// veskNetwork's ConnMan agent: owns "vesk.agent", exports "/vesk/agent" and
// answers ConnMan's credential requests with the name and passphrase it was
// given. Calls from any sender but the owner of "net.connman" are refused.
// The exported object and the credentials are shared by the whole process;
// the object and the name stay while any agent is between init and uninit.
// Calls are answered on the default main context (the GLib loop's thread),
// so init must not run on a thread with a thread-default context of its own.
class DbusConnmanAgentServer {
public:
    DbusConnmanAgentServer() = default;
    ~DbusConnmanAgentServer();
    DbusConnmanAgentServer(const DbusConnmanAgentServer&) = delete;
    DbusConnmanAgentServer& operator=(const DbusConnmanAgentServer&) = delete;

    // Empties the last error, keeps the credentials and, unless that is
    // done already, exports the object and owns the name before it returns;
    // true. Safe from several threads at once, as is uninit.
    bool init(const std::string& name, const std::string& passphrase);
    void uninit();
    // Waits until the agent object is exported; false when it was not
    // within the time given.
    static bool waitExported(int milliseconds);

    static std::string getLastError();

private:
    static void bringUp();
    static void bringDown();
    static gboolean handleRequestInput(ConnmanAgent* skeleton, GDBusMethodInvocation* invocation,
        const gchar* service, GVariant* fields, gpointer data);
    static gboolean handleCancel(ConnmanAgent* skeleton, GDBusMethodInvocation* invocation, gpointer data);
    static gboolean handleRelease(ConnmanAgent* skeleton, GDBusMethodInvocation* invocation, gpointer data);
    static gboolean handleReportError(ConnmanAgent* skeleton, GDBusMethodInvocation* invocation,
        const gchar* service, const gchar* error, gpointer data);
    // False, with an access-denied reply, when the caller is not ConnMan.
    static bool fromConnman(GDBusMethodInvocation* invocation);

    bool _inUse = false;
};

#endif
