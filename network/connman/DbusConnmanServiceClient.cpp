/*
 * Drives a single ConnMan service through a D-Bus proxy: connecting, disconnecting, removing,
 * setting auto-connect and reading its state. init checks the path, then gets the bus and the
 * proxy, and has to succeed before the other calls have an effect. A failed init clears a flag
 * that nothing sets again, so a new object is needed afterwards. Reported "State" and "Error"
 * values go into two strings shared by all clients of the process, under one mutex, and the static
 * getters return copies of them.
 */
#include "network/connman/DbusConnmanServiceClient.h"

#include "common/Logger.h"

#include "connman/ConnmanProxy.h"

#include <map>
#include <mutex>

namespace {
// Guards both strings below, which the signal handler writes and the getters may read on other
// threads.
std::mutex gLastMutex;
std::string gLastState;
std::string gLastError;

// Ask this before the error goes to logFailure, so the answer does not depend on what that call
// does with it. A null error counts as not cancelled.
bool isCancelled(const GError* error)
{
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}
}

DbusConnmanServiceClient::DbusConnmanServiceClient()
{
    VESK_LOG_INFO("Contructor\n");
}

DbusConnmanServiceClient::~DbusConnmanServiceClient()
{
    uninit();
    VESK_LOG_INFO("Destructor\n");
}

bool DbusConnmanServiceClient::init(const std::string& path)
{
    // rfind with position 0 tests only the start of the path, so the prefix further inside does
    // not pass. The id behind it has to be valid as well, and all this happens before the bus is
    // used.
    if (path.rfind("/net/connman/service/", 0) != 0
        || !ConnmanValues::isValidServiceId(ConnmanValues::serviceId(path))) {
        VESK_LOG_INFO("BAD service path refused.\n");
        _usable = false;
        return false;
    }
    _bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, ConnmanCalls::cancellable(), &_busError);
    if (!_bus || _busError) {
        VESK_LOG_ERROR("Failed to connect to DBUS daemon -> %s.\n", _busError ? _busError->message : "");
        bool cancelled = isCancelled(_busError);
        g_clear_error(&_busError);
        _usable = false;
        // Cancelling is a wish to stop, not a broken bus, so it ends init without a reboot.
        if (!cancelled)
            ConnmanCalls::rebootBoard();
        return false;
    }
    VESK_LOG_INFO("Connected to dbus daemon -> %s\n", "net.connman");
    _proxy = connman_service__proxy_new_sync(_bus, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, "net.connman",
        path.c_str(), ConnmanCalls::cancellable(), &_proxyError);
    if (!_proxy || _proxyError) {
        VESK_LOG_ERROR("Failed to create proxy -> %s.\n", _proxyError ? _proxyError->message : "");
        bool cancelled = isCancelled(_proxyError);
        g_clear_error(&_proxyError);
        g_clear_object(&_proxy);
        _usable = false;
        if (!cancelled)
            ConnmanCalls::rebootBoard();
        return false;
    }
    VESK_LOG_INFO("Connected connmand\n");
    g_signal_connect(_proxy, "property-changed", G_CALLBACK(onPropertyChanged), this);
    // Still false when an earlier init on this object failed, even though bus and proxy exist now.
    return _usable;
}

void DbusConnmanServiceClient::uninit()
{
    // The handler was connected with this as its data, so it is removed by that before our
    // reference goes; the proxy could live on if something else holds it.
    if (_proxy)
        g_signal_handlers_disconnect_by_data(_proxy, this);
    g_clear_object(&_proxy);
    g_clear_object(&_bus);
}

// Shared path for the methods that take no arguments; disconnect and remove pass in the generated
// call to run.
bool DbusConnmanServiceClient::call(gboolean (*method)(ConnmanService*, GCancellable*, GError**))
{
    if (!_usable || !_proxy)
        return false;
    if (!method(_proxy, ConnmanCalls::cancellable(), &_error)) {
        ConnmanCalls::logFailure(_error);
        return false;
    }
    return true;
}

bool DbusConnmanServiceClient::connect()
{
    if (!_usable || !_proxy)
        return false;
    if (connman_service__call_connect_sync(_proxy, ConnmanCalls::cancellable(), &_error))
        return true;
    // A service that is connected already is what the call asked for.
    gchar* name = g_dbus_error_get_remote_error(_error);
    // The name is null for an error that did not come from the remote side; g_strcmp0 takes that
    // and finds no match.
    bool already = g_strcmp0(name, "net.connman.Error.AlreadyConnected") == 0;
    g_free(name);
    if (already) {
        // GLib expects an empty error slot at the start of each call, so the error treated as
        // success is removed here.
        g_clear_error(&_error);
        return true;
    }
    ConnmanCalls::logFailure(_error);
    return false;
}

bool DbusConnmanServiceClient::disconnect()
{
    return call(connman_service__call_disconnect_sync);
}

bool DbusConnmanServiceClient::remove()
{
    return call(connman_service__call_remove_sync);
}

// Tests the proxy alone, and a failure shows up only in the log, not in the result.
bool DbusConnmanServiceClient::setAutoConnect(bool on)
{
    if (!_proxy)
        return true;
    if (!connman_service__call_set_property_sync(_proxy, "AutoConnect",
            g_variant_new_variant(g_variant_new_boolean(on)), ConnmanCalls::cancellable(), &_error))
        ConnmanCalls::logFailure(_error);
    else
        VESK_LOG_INFO("OK New AutoConnection:[%d]\n", on);
    return true;
}

int DbusConnmanServiceClient::getState()
{
    if (!_usable || !_proxy)
        return CONNMAN_STATE_UNDETERMINED;
    GVariant* answer = nullptr;
    if (!connman_service__call_get_properties_sync(_proxy, &answer, ConnmanCalls::cancellable(), &_error)) {
        ConnmanCalls::logFailure(_error);
        return CONNMAN_STATE_UNDETERMINED;
    }
    // A map of its own for each call, so no value from an earlier read can turn up as the state.
    std::map<std::string, std::string> properties;
    variantDictToMap(answer, properties);
    g_variant_unref(answer);
    auto found = properties.find("State");
    return found == properties.end() ? CONNMAN_STATE_UNDETERMINED : connmanStateFromText(found->second);
}

gboolean DbusConnmanServiceClient::onPropertyChanged(
    ConnmanService*, const gchar* name, GVariant* value, gpointer)
{
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT))
        return TRUE;
    bool isState = g_strcmp0(name, "State") == 0;
    bool isError = g_strcmp0(name, "Error") == 0;
    if (!isState && !isError)
        return TRUE;
    GVariant* inner = g_variant_get_variant(value);
    // The text is copied while inner is still held, as the string belongs to it; a value that is
    // not a string is stored as empty.
    std::string text
        = g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING) ? g_variant_get_string(inner, nullptr) : "";
    g_variant_unref(inner);
    std::lock_guard<std::mutex> lock(gLastMutex);
    // Only the matching string changes: a "State" of "ready" sets gLastState and leaves an earlier
    // gLastError standing.
    if (isState) {
        VESK_LOG_INFO("handlePropertyChanged of State=[%s].\n", text.c_str());
        gLastState = text;
    } else {
        VESK_LOG_INFO("handlePropertyChanged of Error=[%s].\n", text.c_str());
        gLastError = text;
    }
    return TRUE;
}

// Returns a copy made under the lock, so the caller can keep it while new signals come in.
std::string DbusConnmanServiceClient::getLastState()
{
    std::lock_guard<std::mutex> lock(gLastMutex);
    return gLastState;
}

std::string DbusConnmanServiceClient::getLastError()
{
    std::lock_guard<std::mutex> lock(gLastMutex);
    return gLastError;
}
