/*
 * Publishes one ConnMan agent object on the system bus and answers ConnMan's request for Wi-Fi
 * credentials with the stored name and passphrase. All agent instances share that object and the
 * stored pair: the first init brings it up, later ones replace the pair, and the last uninit takes
 * it down. Calls from ConnMan arrive on the GLib loop and read the shared state under gMutex,
 * while gOwnMutex orders bringing up and down. Where both locks are held, gOwnMutex is taken
 * first. A handler answers a call only after checking that its sender owns ConnMan's bus name.
 */
#include "network/connman/DbusConnmanAgentServer.h"

#include "common/LogText.h"
#include "common/Logger.h"
#include "network/connman/ConnmanCommon.h"

#include "connman/ConnmanProxy.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

const char* const kAgentName = "vesk.agent";
const char* const kAgentPath = "/vesk/agent";
// RequestName's flag and the replies that leave the name with us.
const guint32 kDoNotQueue = 4;
const guint32 kPrimaryOwner = 1;
const guint32 kAlreadyOwner = 4;

// Serialises bringing the agent up and down. Held across bus calls, so the
// handlers never take it.
std::mutex gOwnMutex;
int gUsers = 0; // agents between init and uninit

// Guards the variables below. It is held only for short copies and assignments and never across a
// bus call, since the handlers need it on the loop thread.
std::mutex gMutex;
std::condition_variable gExportedChanged;
ConnmanAgent* gSkeleton = nullptr;
GMainContext* gContext = nullptr; // where the skeleton's calls are dispatched
bool gExported = false;
std::string gName;
std::string gPassphrase;
std::string gLastError;

// A bus-daemon call on connection; its reply, or null.
GVariant* callBus(GDBusConnection* connection, const char* method, GVariant* parameters, GError** error)
{
    // RequestName and ReleaseName both answer with one number, hence the fixed reply type "(u)".
    // The -1 selects the default time-out.
    return g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, error);
}

gboolean unrefSkeleton(gpointer skeleton)
{
    g_object_unref(skeleton);
    // Removes the source after one run; a second run would drop a reference that is no longer
    // held.
    return G_SOURCE_REMOVE;
}

} // namespace

DbusConnmanAgentServer::~DbusConnmanAgentServer()
{
    uninit();
}

bool DbusConnmanAgentServer::init(const std::string& name, const std::string& passphrase)
{
    {
        // The pair is stored before the object is exported, so the first request already finds it.
        // Clearing the error here makes a later getLastError speak of this attempt. With several
        // agents the pair given last is the one sent.
        std::lock_guard<std::mutex> lock(gMutex);
        gLastError.clear();
        gName = name;
        gPassphrase = passphrase;
    }
    VESK_LOG_INFO("[SESSION=%d - SYSTEM=%d] CONNMAN_BUS_TYPE= %d\n", 2, 1, 1);
    std::lock_guard<std::mutex> own(gOwnMutex);
    // An instance counts once however often init is called on it, so a single uninit balances it.
    if (!_inUse) {
        _inUse = true;
        ++gUsers;
    }
    // A failure in here does not change the result of init; waitExported tells whether the object
    // is up. After a failure gSkeleton is still null, so the next init tries again.
    bringUp();
    return true;
}

// The object is exported before the name is requested, so that the name
// never leads to a missing object. Both are done here, on the caller's
// thread, with synchronous calls: nothing but the skeleton's last reference
// is left to the GLib loop after the agent may be gone.
void DbusConnmanAgentServer::bringUp()
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Another agent has already brought the object up, and this one shares it.
        if (gSkeleton)
            return;
    }
    VESK_LOG_INFO("Try to get a connection to the given bus.\n");
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!connection) {
        std::printf("Error: Failed to get the bus. Reason: [%s].\n", error ? error->message : "");
        std::fflush(stdout);
        g_clear_error(&error);
        return;
    }
    ConnmanAgent* skeleton = connman_agent__skeleton_new();
    // The handlers get no user data because they work on the shared state alone. That way a call
    // never depends on one instance being alive.
    g_signal_connect(skeleton, "handle-request-input", G_CALLBACK(handleRequestInput), nullptr);
    g_signal_connect(skeleton, "handle-cancel", G_CALLBACK(handleCancel), nullptr);
    g_signal_connect(skeleton, "handle-release", G_CALLBACK(handleRelease), nullptr);
    g_signal_connect(skeleton, "handle-report-error", G_CALLBACK(handleReportError), nullptr);
    if (!g_dbus_interface_skeleton_export(
            G_DBUS_INTERFACE_SKELETON(skeleton), connection, kAgentPath, &error)) {
        std::printf("Error: Failed to export object. Reason: [%s].\n", error ? error->message : "");
        std::fflush(stdout);
        g_clear_error(&error);
        g_object_unref(skeleton);
        g_object_unref(connection);
        return;
    }
    // With the do-not-queue flag a name held by someone else is refused at once, instead of being
    // handed over at some later time.
    GVariant* reply
        = callBus(connection, "RequestName", g_variant_new("(su)", kAgentName, kDoNotQueue), &error);
    // The exported skeleton keeps its own reference to the connection, so this one can go.
    g_object_unref(connection);
    // Stays 0 when no reply came, so a failed call and a refused name both end in the branch
    // below.
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    if (result != kPrimaryOwner && result != kAlreadyOwner) {
        // After a refusal the call itself succeeded and error is null, so a fixed text takes its
        // place.
        std::printf("Error: Failed to own [%s]. Reason: [%s].\n", kAgentName,
            error ? error->message : "the name has another owner");
        std::fflush(stdout);
        g_clear_error(&error);
        g_dbus_interface_skeleton_unexport(G_DBUS_INTERFACE_SKELETON(skeleton));
        g_object_unref(skeleton);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gSkeleton = skeleton;
        // GDBus dispatches the skeleton's calls on the context that was the thread default at
        // export. It has to be taken on this same thread, so that bringDown can release the
        // skeleton there.
        gContext = g_main_context_ref_thread_default();
        gExported = true;
    }
    // Wakes threads in waitExported; the lock is already free, so they can go on at once.
    gExportedChanged.notify_all();
    VESK_LOG_INFO("Bus exported path = [%s].\n", kAgentPath);
}

void DbusConnmanAgentServer::bringDown()
{
    ConnmanAgent* skeleton = nullptr;
    GMainContext* context = nullptr;
    {
        // The pointers are taken over and cleared in one step, then the lock is dropped before the
        // bus calls. From here on waitExported sees no exported object, and the local variables
        // own both references.
        std::lock_guard<std::mutex> lock(gMutex);
        skeleton = gSkeleton;
        context = gContext;
        gSkeleton = nullptr;
        gContext = nullptr;
        gExported = false;
    }
    if (!skeleton)
        return;
    VESK_LOG_INFO("Unexport skel.\n");
    GDBusInterfaceSkeleton* interface = G_DBUS_INTERFACE_SKELETON(skeleton);
    GDBusConnection* connection = g_dbus_interface_skeleton_get_connection(interface);
    // The name goes before the object, the reverse of bringUp, so that it never leads to a missing
    // object. A failed release is ignored and the object is still withdrawn.
    GVariant* reply = connection
        ? callBus(connection, "ReleaseName", g_variant_new("(s)", kAgentName), nullptr)
        : nullptr;
    if (reply)
        g_variant_unref(reply);
    g_dbus_interface_skeleton_unexport(interface);
    // GLib checks that the object is still exported and then calls its
    // handler without a reference: a call being dispatched on the loop may
    // still use the skeleton. The last reference goes on the loop's context,
    // after that dispatch; here at once when no loop runs that context.
    g_main_context_invoke_full(context, G_PRIORITY_DEFAULT_IDLE, unrefSkeleton, skeleton, nullptr);
    // Gives back the reference taken in bringUp.
    g_main_context_unref(context);
}

bool DbusConnmanAgentServer::waitExported(int milliseconds)
{
    std::unique_lock<std::mutex> lock(gMutex);
    // The condition is tested before the first wait and after each wake-up: an object already up
    // returns true at once, a spurious wake-up keeps waiting, and the time-out returns false.
    return gExportedChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return gExported; });
}

bool DbusConnmanAgentServer::fromConnman(GDBusMethodInvocation* invocation)
{
    const gchar* sender = g_dbus_method_invocation_get_sender(invocation);
    GDBusConnection* connection = g_dbus_method_invocation_get_connection(invocation);
    // The sender is a unique name such as ":1.7", so the current owner of net.connman is looked up
    // for comparison. Asking on each call keeps the check right after ConnMan restarts under a new
    // unique name.
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", "net.connman"), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    bool fromOwner = false;
    if (reply) {
        const gchar* owner = nullptr;
        // "&s" borrows the text from the reply, so the comparison has to come before the reply is
        // released.
        g_variant_get(reply, "(&s)", &owner);
        fromOwner = sender && g_strcmp0(sender, owner) == 0;
        g_variant_unref(reply);
    }
    if (!fromOwner) {
        VESK_LOG_INFO("Agent call from [%s] refused.\n", sender ? sender : "");
        // This already answers the call, so after false a handler must not complete the invocation
        // again.
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.AccessDenied", "Only ConnMan may call the agent");
    }
    return fromOwner;
}

gboolean DbusConnmanAgentServer::handleRequestInput(ConnmanAgent* skeleton, GDBusMethodInvocation* invocation,
    const gchar* service, GVariant* fields, gpointer)
{
    if (!fromConnman(invocation))
        return TRUE;
    std::string name, passphrase;
    {
        // Copying both under one lock keeps the pair together: an init on another thread cannot
        // mix an old name with a new passphrase, and the reply is built without the lock.
        std::lock_guard<std::mutex> lock(gMutex);
        name = gName;
        passphrase = gPassphrase;
    }
    VESK_LOG_INFO(" DbusConnmanAgentServer::requestInput %s %s\n", LogText::escape(name).c_str(), "********");
    VESK_LOG_INFO("service=[%s]\n", service);
    if (fields) {
        VESK_LOG_INFO("Get information\n");
        std::map<std::string, std::string> requested;
        variantDictToMap(fields, requested);
    } else {
        VESK_LOG_INFO("NULL arg_fields\n");
    }
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "Name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&builder, "{sv}", "Passphrase", g_variant_new_string(passphrase.c_str()));
    // The reply takes over the floating dictionary, so nothing is left to release here.
    connman_agent__complete_request_input(skeleton, invocation, g_variant_builder_end(&builder));
    VESK_LOG_INFO("connman_agent__complete_request_input\n");
    return TRUE;
}

gboolean DbusConnmanAgentServer::handleCancel(
    ConnmanAgent* skeleton, GDBusMethodInvocation* invocation, gpointer)
{
    if (!fromConnman(invocation))
        return TRUE;
    VESK_LOG_INFO("cancel.\n");
    connman_agent__complete_cancel(skeleton, invocation);
    return TRUE;
}

gboolean DbusConnmanAgentServer::handleRelease(
    ConnmanAgent* skeleton, GDBusMethodInvocation* invocation, gpointer)
{
    if (!fromConnman(invocation))
        return TRUE;
    VESK_LOG_INFO("Release.\n");
    connman_agent__complete_release(skeleton, invocation);
    return TRUE;
}

gboolean DbusConnmanAgentServer::handleReportError(ConnmanAgent* skeleton, GDBusMethodInvocation* invocation,
    const gchar* service, const gchar* error, gpointer)
{
    if (!fromConnman(invocation))
        return TRUE;
    VESK_LOG_INFO("Error from connman agent [%s][%s]!\n", service, error);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Kept until the next report or init; a null text is stored as empty.
        gLastError = error ? error : "";
    }
    // Answered, so that ConnMan does not wait for its time-out.
    connman_agent__complete_report_error(skeleton, invocation);
    return TRUE;
}

std::string DbusConnmanAgentServer::getLastError()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gLastError;
}

void DbusConnmanAgentServer::uninit()
{
    VESK_LOG_INFO("Uninitialize agent.\n");
    std::lock_guard<std::mutex> own(gOwnMutex);
    // The destructor calls this as well, so an agent already taken out, or never initialised, must
    // not lower the count.
    if (!_inUse)
        return;
    _inUse = false;
    // With two agents in use the first uninit leaves the count at 1 and the object stays; the
    // second reaches 0 and withdraws it. gOwnMutex stays held, so an init on another thread waits
    // until that is done.
    if (--gUsers == 0)
        bringDown();
}
