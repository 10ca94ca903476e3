/*
 * Starts connmand as a child process and drives it over D-Bus on a connection opened for this
 * object alone. The constructor returns only once net.connman has an owner, so a test can make
 * calls straight away. The setters pack their arguments into a tuple and go through control() and
 * call() to the child, and must() turns a missing reply into an exception. journal() reads
 * recorded entries back and gives an empty list when its call fails.
 */
#include "FakeConnman.h"

#include "support/PrivateBus.h"
#include "support/WaitUntil.h"

#include <stdexcept>

namespace {
const char* const kControlPath = "/org/vesk/FakeConnman";
const char* const kControl = "org.vesk.FakeConnman";
}

FakeConnman::FakeConnman()
{
    PrivateBus& bus = PrivateBus::shared();
    // The message-bus flag makes GDBus say Hello to the bus and obtain a unique name; without it
    // the bus would not route the method calls made later.
    _connection = g_dbus_connection_new_for_address_sync(bus.address().c_str(),
        GDBusConnectionFlags(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!_connection)
        throw std::runtime_error("no connection to the private bus");
    _process = std::make_unique<ChildProcess>(
        std::vector<std::string> { programPath("platform/connman/connmand") });
    // Starting the child does not mean it has claimed its name yet. The bus daemon itself is
    // asked, as it can answer before the child does, and a failed query counts as "not yet".
    bool owned = waitUntil(
        [&] {
            GVariant* reply
                = g_dbus_connection_call_sync(_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "net.connman"),
                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            // The "b" format writes a gboolean, which is int-sized, so a C++ bool would be too
            // small here.
            gboolean has = FALSE;
            if (reply) {
                g_variant_get(reply, "(b)", &has);
                g_variant_unref(reply);
            }
            return has == TRUE;
        },
        std::chrono::seconds(15));
    if (!owned)
        throw std::runtime_error("the fake ConnMan did not own net.connman");
}

FakeConnman::~FakeConnman()
{
    // Reset by hand so that the child goes before the connection; as a member it would otherwise
    // outlive this whole body.
    _process.reset();
    if (_connection) {
        g_dbus_connection_close_sync(_connection, nullptr, nullptr);
        g_object_unref(_connection);
    }
}

GVariant* FakeConnman::call(const char* path, const char* interface, const char* method, GVariant* parameters,
    const char* replyType, std::string* error)
{
    GError* failure = nullptr;
    // A null replyType accepts a reply of whatever type; a reply of another type than the one
    // given counts as an error. The wait ends after 10000 ms. The caller owns the returned reply
    // and must unref it.
    GVariant* reply = g_dbus_connection_call_sync(_connection, "net.connman", path, interface, method,
        parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        &failure);
    if (failure) {
        if (error)
            *error = failure->message;
        g_error_free(failure);
    }
    return reply;
}

GVariant* FakeConnman::control(
    const char* method, GVariant* parameters, const char* replyType, std::string* error)
{
    return call(kControlPath, kControl, method, parameters, replyType, error);
}

namespace {
// Takes over the reply and releases it, so callers pass the result of control() straight in.
void must(GVariant* reply, const char* what)
{
    if (!reply)
        throw std::runtime_error(std::string("fake ConnMan control failed: ") + what);
    g_variant_unref(reply);
}
}

void FakeConnman::addService(const std::string& id, const std::string& name, int strength,
    const std::string& state, const std::string& passphrase)
{
    must(control("AddService",
             g_variant_new("(ssiss)", id.c_str(), name.c_str(), strength, state.c_str(), passphrase.c_str()),
             nullptr),
        "AddService");
}

void FakeConnman::setServiceState(const std::string& id, const std::string& state)
{
    must(control("SetServiceState", g_variant_new("(ss)", id.c_str(), state.c_str()), nullptr),
        "SetServiceState");
}

void FakeConnman::setState(const std::string& state)
{
    must(control("SetState", g_variant_new("(s)", state.c_str()), nullptr), "SetState");
}

void FakeConnman::setTechnologyPowered(const std::string& technology, bool on)
{
    // The value sits in a variant ("v"), so the inner boolean is wrapped separately; the outer
    // tuple takes over its floating reference.
    must(control("SetTechnologyProperty",
             g_variant_new("(ssv)", technology.c_str(), "Powered", g_variant_new_boolean(on)), nullptr),
        "SetTechnologyProperty");
}

void FakeConnman::setScanFails(bool fail)
{
    must(control("SetScanFails", g_variant_new("(b)", fail), nullptr), "SetScanFails");
}

void FakeConnman::setConnectDelay(int milliseconds)
{
    must(control("SetConnectDelay", g_variant_new("(i)", milliseconds), nullptr), "SetConnectDelay");
}

void FakeConnman::failSetProperty(const std::string& name, bool fail)
{
    must(control("FailSetProperty", g_variant_new("(sb)", name.c_str(), fail), nullptr), "FailSetProperty");
}

std::vector<std::string> FakeConnman::journal()
{
    std::vector<std::string> entries;
    GVariant* reply = control("Journal", nullptr, "(as)");
    if (!reply)
        return entries;
    GVariantIter* iter = nullptr;
    // "as" allocates an iterator that must be freed here, while "&s" below lends pointers into the
    // reply. The strings are therefore copied into entries before the reply is released.
    g_variant_get(reply, "(as)", &iter);
    const gchar* entry = nullptr;
    while (g_variant_iter_next(iter, "&s", &entry))
        entries.push_back(entry);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return entries;
}

std::vector<std::string> FakeConnman::journalWith(const std::string& prefix)
{
    std::vector<std::string> matching;
    for (const std::string& entry : journal()) {
        // Searching backwards from position 0 can match only at the start, so a prefix found later
        // in an entry does not count.
        if (entry.rfind(prefix, 0) == 0)
            matching.push_back(entry);
    }
    return matching;
}
