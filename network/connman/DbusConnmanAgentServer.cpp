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

std::mutex gMutex;
std::condition_variable gExportedChanged;
ConnmanAgent* gSkeleton = nullptr;
bool gExported = false;
std::string gName;
std::string gPassphrase;
std::string gLastError;

} // namespace

DbusConnmanAgentServer::~DbusConnmanAgentServer()
{
    uninit();
}

bool DbusConnmanAgentServer::init(const std::string& name, const std::string& passphrase)
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gLastError.clear();
        gName = name;
        gPassphrase = passphrase;
    }
    VESK_LOG_INFO("[SESSION=%d - SYSTEM=%d] CONNMAN_BUS_TYPE= %d\n", 2, 1, 1);
    if (_ownerId == 0)
        _ownerId = g_bus_own_name(G_BUS_TYPE_SYSTEM, kAgentName, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
            onNameAcquired, nullptr, nullptr, nullptr);
    return true;
}

void DbusConnmanAgentServer::onNameAcquired(GDBusConnection* connection, const gchar*, gpointer)
{
    VESK_LOG_INFO("Try to get a connection to the given bus.\n");
    std::lock_guard<std::mutex> lock(gMutex);
    if (gSkeleton)
        return;
    gSkeleton = connman_agent__skeleton_new();
    g_signal_connect(gSkeleton, "handle-request-input", G_CALLBACK(handleRequestInput), nullptr);
    g_signal_connect(gSkeleton, "handle-cancel", G_CALLBACK(handleCancel), nullptr);
    g_signal_connect(gSkeleton, "handle-release", G_CALLBACK(handleRelease), nullptr);
    g_signal_connect(gSkeleton, "handle-report-error", G_CALLBACK(handleReportError), nullptr);
    GError* error = nullptr;
    if (!g_dbus_interface_skeleton_export(
            G_DBUS_INTERFACE_SKELETON(gSkeleton), connection, kAgentPath, &error)) {
        std::printf("Error: Failed to export object. Reason: [%s].\n", error ? error->message : "");
        std::fflush(stdout);
        g_clear_error(&error);
        return;
    }
    gExported = true;
    gExportedChanged.notify_all();
    VESK_LOG_INFO("Bus exported path = [%s].\n", kAgentPath);
}

bool DbusConnmanAgentServer::waitExported(int milliseconds)
{
    std::unique_lock<std::mutex> lock(gMutex);
    return gExportedChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return gExported; });
}

bool DbusConnmanAgentServer::fromConnman(GDBusMethodInvocation* invocation)
{
    const gchar* sender = g_dbus_method_invocation_get_sender(invocation);
    GDBusConnection* connection = g_dbus_method_invocation_get_connection(invocation);
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", "net.connman"), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    bool fromOwner = false;
    if (reply) {
        const gchar* owner = nullptr;
        g_variant_get(reply, "(&s)", &owner);
        fromOwner = sender && g_strcmp0(sender, owner) == 0;
        g_variant_unref(reply);
    }
    if (!fromOwner) {
        VESK_LOG_INFO("Agent call from [%s] refused.\n", sender ? sender : "");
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
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gSkeleton) {
            VESK_LOG_INFO("Unexport skel.\n");
            g_dbus_interface_skeleton_unexport(G_DBUS_INTERFACE_SKELETON(gSkeleton));
            g_clear_object(&gSkeleton);
        }
        gExported = false;
    }
    if (_ownerId != 0) {
        g_bus_unown_name(_ownerId);
        _ownerId = 0;
    }
}
