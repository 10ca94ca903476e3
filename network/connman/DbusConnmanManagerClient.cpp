/*
 * Talks to ConnMan's Manager object over the system bus and turns its answers into plain strings,
 * maps and counts. init has to come first: it gets the connection and the proxy, and without a
 * proxy the queries and agent calls return their failure value without touching the bus. The
 * queries block until answered and share one error slot; getState and getServices also share a
 * scratch map of properties. State changes travel the other way: a signal handler unpacks the new
 * value and hands it to a callback shared by the whole process.
 */
#include "network/connman/DbusConnmanManagerClient.h"

#include "common/LogText.h"
#include "common/Logger.h"

#include "connman/ConnmanProxy.h"

#include <memory>
#include <mutex>

namespace {

// Counted without the terminating null: "/net" 4, "/connman" 8, "/service" 8, "/ethernet" 9. It
// has to change together with the literal compared in getServices.
const int kServicePrefixLength = 29; // "/net/connman/service/ethernet"

// Guards the pointer below, not the run of the callback it points to.
std::mutex gCallbackMutex;
std::shared_ptr<DbusConnmanManagerClient::StateCallback> gStateCallback;

// A PropertyChanged value arrives boxed in a variant.
std::string stateText(GVariant* value)
{
    // Both branches yield a reference of our own, so the single unref below fits boxed and bare
    // values alike.
    GVariant* inner = g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT) ? g_variant_get_variant(value)
                                                                          : g_variant_ref(value);
    std::string text;
    // A value of another type leaves the text empty. The string belongs to inner, so it is copied
    // before inner is released.
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING))
        text = g_variant_get_string(inner, nullptr);
    g_variant_unref(inner);
    return text;
}

} // namespace

DbusConnmanManagerClient::DbusConnmanManagerClient() = default;

DbusConnmanManagerClient::~DbusConnmanManagerClient()
{
    _properties.clear();
    uninit();
}

bool DbusConnmanManagerClient::init()
{
    _bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, ConnmanCalls::cancellable(), &_error);
    VESK_LOG_INFO("[SESSION=[%d],  SYSTEM=[%d]  and CONNMAN_BUS_TYPE= [%d]\n", 2, 1, 1);
    if (!_bus || _error) {
        // A cancelled call says nothing about the health of the bus, so it must not lead to the
        // reboot below.
        if (_error && g_error_matches(_error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            ConnmanCalls::logFailure(_error);
            return false;
        }
        ConnmanCalls::logFailure(_error);
        ConnmanCalls::rebootBoard();
        return false;
    }
    VESK_LOG_INFO("Connected to dbus daemon -> %s\n", "net.connman");
    // ConnMan has its own GetProperties call instead of the standard properties interface, so the
    // proxy is told not to load any. Its signals arrive in the main context that is the thread's
    // default here.
    _proxy = connman_manager__proxy_new_sync(_bus, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, "net.connman",
        "/", ConnmanCalls::cancellable(), &_error);
    if (!_proxy || _error) {
        ConnmanCalls::logFailure(_error);
        // Leaves _proxy null, the mark by which the other methods know that there is nothing to
        // call.
        g_clear_object(&_proxy);
        return false;
    }
    VESK_LOG_INFO("Connected to connmand path=[%s]\n", "/");
    // The handler makes no use of this; it is passed so that uninit can find the connection again
    // by its data.
    g_signal_connect(_proxy, "property-changed", G_CALLBACK(onPropertyChanged), this);
    return true;
}

// Both pointers become null, so a second call, such as the destructor's after an explicit uninit,
// does nothing. The proxy holds its own reference to the connection, which is why the bus may be
// dropped first.
void DbusConnmanManagerClient::uninit()
{
    if (_proxy)
        g_signal_handlers_disconnect_by_data(_proxy, this);
    g_clear_object(&_bus);
    g_clear_object(&_proxy);
}

// Replaces the former callback; an empty function switches the reports off, as onPropertyChanged
// tests for it.
void DbusConnmanManagerClient::setStateCallback(StateCallback callback)
{
    auto replacement = std::make_shared<StateCallback>(std::move(callback));
    std::lock_guard<std::mutex> lock(gCallbackMutex);
    gStateCallback = replacement;
}

gboolean DbusConnmanManagerClient::onPropertyChanged(
    ConnmanManager*, const gchar* name, GVariant* value, gpointer)
{
    VESK_LOG_INFO("SIGNAL PROPERTY CHANGED:[%s].\n", name);
    if (g_strcmp0(name, "State") != 0)
        return TRUE;
    std::string state = stateText(value);
    VESK_LOG_INFO("New state VAL:[%s]\n", state.c_str());
    std::shared_ptr<StateCallback> callback;
    {
        // The pointer is copied under the lock and called after it is released. The callback may
        // therefore call setStateCallback itself without a deadlock, and the copy keeps it alive
        // if another thread replaces it meanwhile.
        std::lock_guard<std::mutex> lock(gCallbackMutex);
        callback = gStateCallback;
    }
    if (callback && *callback)
        (*callback)(state);
    return TRUE;
}

// A failed call is logged and still gives 0; callers notice it by the keys that are absent from
// _properties.
int DbusConnmanManagerClient::getProperties()
{
    if (!_proxy)
        return 1;
    GVariant* answer = nullptr;
    if (!connman_manager__call_get_properties_sync(_proxy, &answer, ConnmanCalls::cancellable(), &_error)) {
        ConnmanCalls::logFailure(_error);
    } else {
        VESK_LOG_INFO("OK getProperties \n");
        variantDictToMap(answer, _properties);
    }
    if (answer)
        g_variant_unref(answer);
    return 0;
}

int DbusConnmanManagerClient::getState()
{
    // Emptied first so that a failed read cannot be answered with the "State" of an earlier one.
    _properties.clear();
    if (getProperties() != 0)
        return CONNMAN_STATE_UNDETERMINED;
    int state = CONNMAN_STATE_UNDETERMINED;
    auto found = _properties.find("State");
    if (found != _properties.end()) {
        VESK_LOG_INFO("State=[%s]\n", found->second.c_str());
        state = connmanStateFromText(found->second);
    }
    _properties.clear();
    VESK_LOG_INFO("State=[%d]\n", state);
    return state;
}

void DbusConnmanManagerClient::toJsonArray(std::string& text)
{
    if (text.empty()) {
        text = "[]";
        return;
    }
    // Drops the comma that the caller's loop leaves at the end. Traced: ' "a", "b",' becomes '
    // "a", "b"', then the leading space is overwritten with '[' and ']' is added.
    text.pop_back();
    if (text.empty()) {
        text = "[]";
        return;
    }
    // The first character is replaced, not kept, so the input has to start with a filler such as
    // the space that getTechnologies puts there.
    if (text.front() != '[' && text.back() != ']') {
        text[0] = '[';
        text += "]";
    }
}

bool DbusConnmanManagerClient::getTechnologies(std::map<std::string, std::string>& table, int& count)
{
    table.clear();
    count = 0;
    if (!_proxy)
        return false;
    GVariant* answer = nullptr;
    if (!connman_manager__call_get_technologies_sync(_proxy, &answer, ConnmanCalls::cancellable(), &_error)) {
        ConnmanCalls::logFailure(_error);
        return false;
    }
    if (!answer)
        return false;
    VESK_LOG_INFO("OK  getTechnologies\n");
    std::string paths, names, types;
    GVariantIter iter;
    g_variant_iter_init(&iter, answer);
    const gchar* path = nullptr;
    GVariant* properties = nullptr;
    // "&o" lends a path that belongs to the answer, while "@a{sv}" hands over a new reference that
    // each round has to release. The answer itself must stay until the loop is done.
    while (g_variant_iter_next(&iter, "(&o@a{sv})", &path, &properties)) {
        VESK_LOG_INFO("OK key = [%s]\n", path);
        variantDictToMap(properties, table);
        paths += std::string(" \"") + path + "\",";
        auto name = table.find("Name");
        if (name != table.end())
            names += " \"" + name->second + "\",";
        auto type = table.find("Type");
        if (type != table.end())
            types += " \"" + type->second + "\",";
        ++count;
        g_variant_unref(properties);
    }
    g_variant_unref(answer);
    toJsonArray(paths);
    toJsonArray(names);
    toJsonArray(types);
    table.insert({ "path", paths });
    table.insert({ "name", names });
    table.insert({ "type", types });
    return true;
}

bool DbusConnmanManagerClient::getServices(ServiceList& list, int& count)
{
    if (!_proxy)
        return false;
    // From here the list is empty if the call fails; count is set only after the call has
    // succeeded.
    list.clear();
    GVariant* answer = nullptr;
    if (!connman_manager__call_get_services_sync(_proxy, &answer, ConnmanCalls::cancellable(), &_error)) {
        ConnmanCalls::logFailure(_error);
        return false;
    }
    count = 0;
    std::vector<std::string> paths, names, strengths, states;
    if (answer) {
        GVariantIter iter;
        g_variant_iter_init(&iter, answer);
        const gchar* path = nullptr;
        GVariant* properties = nullptr;
        while (g_variant_iter_next(&iter, "(&o@a{sv})", &path, &properties)) {
            // Without this a service that has no "Name" would take the one of the service before
            // it.
            _properties.clear();
            variantDictToMap(properties, _properties);
            g_variant_unref(properties);
            paths.push_back(path);
            auto name = _properties.find("Name");
            if (name != _properties.end()) {
                VESK_LOG_INFO("name: %s\n", LogText::escape(name->second).c_str());
                names.push_back(name->second);
            } else {
                VESK_LOG_INFO("Hidden or Ethernet: %s\n", path);
                // Services without a name are told apart by path: one starting
                // "/net/connman/service/ethernet_" matches in its first 29 characters and is
                // "Ethernet", one starting "/net/connman/service/wifi_" is "Hidden Network".
                bool wired
                    = std::string(path).compare(0, kServicePrefixLength, "/net/connman/service/ethernet")
                    == 0;
                names.push_back(wired ? "Ethernet" : "Hidden Network");
            }
            ++count;
            auto state = _properties.find("State");
            if (state != _properties.end())
                states.push_back(state->second);
            auto strength = _properties.find("Strength");
            // The placeholder keeps strengths in step with names and paths: one entry per service,
            // so an index means the same service in all three.
            strengths.push_back(strength != _properties.end() ? strength->second : "N/A");
        }
        g_variant_unref(answer);
        _properties.clear();
    }
    list["ssid"] = names;
    list["psk"] = paths;
    list["strength"] = strengths;
    list["state"] = states;
    VESK_LOG_INFO("Found %d access points.\n", count);
    return true;
}

bool DbusConnmanManagerClient::getTetheringClients(std::vector<std::string>& list)
{
    list.clear();
    if (!_proxy)
        return false;
    gchar** clients = nullptr;
    if (!connman_manager__call_get_tethering_clients_sync(
            _proxy, &clients, ConnmanCalls::cancellable(), &_error)) {
        ConnmanCalls::logFailure(_error);
        return false;
    }
    // The array ends with a null pointer; a null array gives an empty list, and g_strfreev accepts
    // it too.
    for (gchar** client = clients; client && *client; ++client)
        list.push_back(*client);
    g_strfreev(clients);
    return true;
}

bool DbusConnmanManagerClient::registerAgent(const std::string& path)
{
    if (!_proxy)
        return false;
    // Stored before the call, so unregisterAgent works with the path last asked for, whatever
    // ConnMan answered.
    _agentPath = path;
    if (!connman_manager__call_register_agent_sync(
            _proxy, path.c_str(), ConnmanCalls::cancellable(), &_error)) {
        ConnmanCalls::logFailure(_error);
        return false;
    }
    VESK_LOG_INFO("AgentOn Ok Path=[%s]\n", path.c_str());
    return true;
}

bool DbusConnmanManagerClient::unregisterAgent()
{
    if (_agentPath.empty() || !_proxy)
        return false;
    if (!connman_manager__call_unregister_agent_sync(
            _proxy, _agentPath.c_str(), ConnmanCalls::cancellable(), &_error)) {
        ConnmanCalls::logFailure(_error);
        return false;
    }
    VESK_LOG_INFO("AgentOff Ok Path=[%s]\n", _agentPath.c_str());
    return true;
}
