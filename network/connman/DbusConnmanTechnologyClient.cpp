/*
 * Controls one ConnMan technology over D-Bus: power, tethering and scanning, plus reading its
 * properties back. init gets the bus and the proxy; the setters and scan return false without a
 * proxy. Reads fill a member map that isTethering and isPowered empty before and after use, so an
 * answer rests on the current read alone. Failed scans are counted in one atomic number shared by
 * all clients, and a long enough run of them, or a failed tethering switch, reboots the board
 * unless the call was cancelled.
 */
#include "network/connman/DbusConnmanTechnologyClient.h"

#include "common/LogText.h"
#include "common/Logger.h"

#include "connman/ConnmanProxy.h"

#include <atomic>

namespace {
// Atomic because clients on different threads may scan at the same time.
std::atomic<int> gScanFailures { 0 };

// Has to be asked before logFailure is given the error, as setTethering and scan do.
bool isCancelled(const GError* error)
{
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}
}

DbusConnmanTechnologyClient::DbusConnmanTechnologyClient()
{
    VESK_LOG_INFO("Contructor\n");
}

DbusConnmanTechnologyClient::~DbusConnmanTechnologyClient()
{
    uninit();
    VESK_LOG_INFO("Destructor\n");
}

int DbusConnmanTechnologyClient::scanFailures()
{
    return gScanFailures;
}

bool DbusConnmanTechnologyClient::init(const std::string& path)
{
    _bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, ConnmanCalls::cancellable(), &_busError);
    if (!_bus || _busError) {
        VESK_LOG_ERROR("Failed to connect to DBUS daemon -> %s.\n", _busError ? _busError->message : "");
        bool cancelled = isCancelled(_busError);
        g_clear_error(&_busError);
        _usable = false;
        if (!cancelled)
            ConnmanCalls::rebootBoard();
        return false;
    }
    VESK_LOG_INFO("Connected to dbus daemon -> [%s]\n", "net.connman");
    _proxy = connman_technology__proxy_new_sync(_bus, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES,
        "net.connman", path.c_str(), ConnmanCalls::cancellable(), &_proxyError);
    // Unlike a missing bus, a missing proxy only makes this client unusable and does not reboot
    // the board.
    if (!_proxy || _proxyError) {
        VESK_LOG_ERROR("Failed to create proxy -> %s.\n", _proxyError ? _proxyError->message : "");
        g_clear_error(&_proxyError);
        g_clear_object(&_proxy);
        _usable = false;
        return false;
    }
    VESK_LOG_INFO("Connected to connmand %s\n", path.c_str());
    return _usable;
}

// No signal handlers are connected in this class, so dropping the two references is enough; the
// pointers become null and a second call finds nothing to do.
void DbusConnmanTechnologyClient::uninit()
{
    VESK_LOG_INFO("destroy\n");
    g_clear_object(&_proxy);
    g_clear_object(&_bus);
}

// The result is true even without a proxy or after a failed call; what tells the difference is
// whether the wanted key is in _properties.
bool DbusConnmanTechnologyClient::getProperties()
{
    if (!_proxy)
        return true;
    GVariant* answer = nullptr;
    if (!connman_technology__call_get_properties_sync(
            _proxy, &answer, ConnmanCalls::cancellable(), &_error)) {
        ConnmanCalls::logFailure(_error);
    } else if (answer) {
        VESK_LOG_INFO("OK \n");
        variantDictToMap(answer, _properties);
    }
    if (answer)
        g_variant_unref(answer);
    return true;
}

// Callers check _proxy first and pass a fresh, floating value.
bool DbusConnmanTechnologyClient::setProperty(const char* name, GVariant* value)
{
    // Turns the floating reference into one we own. The variant box takes its own, so the unref
    // after the call gives back exactly ours.
    g_variant_ref_sink(value);
    bool done = connman_technology__call_set_property_sync(
        _proxy, name, g_variant_new_variant(value), ConnmanCalls::cancellable(), &_error);
    g_variant_unref(value);
    if (!done)
        ConnmanCalls::logFailure(_error);
    return done;
}

bool DbusConnmanTechnologyClient::setPowered(bool on)
{
    if (!_proxy)
        return false;
    VESK_LOG_INFO("New Power state= [%d] \n", on);
    if (!setProperty("Powered", g_variant_new_boolean(on)))
        return false;
    VESK_LOG_INFO("OK  setStateOfPower\n");
    return true;
}

bool DbusConnmanTechnologyClient::setTetheringIdentifier(const std::string& name)
{
    if (!_proxy)
        return false;
    VESK_LOG_INFO("TetheringIdentifier= [%s] \n", LogText::escape(name).c_str());
    if (!setProperty("TetheringIdentifier", g_variant_new_string(name.c_str())))
        return false;
    VESK_LOG_INFO("OK  TetheringIdentifier\n");
    return true;
}

bool DbusConnmanTechnologyClient::setTetheringPassphrase(const std::string& passphrase)
{
    if (!_proxy)
        return false;
    // A fixed mask, so the log shows neither the passphrase nor its length.
    VESK_LOG_INFO("TetheringPassphrase= [%s]\n", "********");
    if (!setProperty("TetheringPassphrase", g_variant_new_string(passphrase.c_str())))
        return false;
    VESK_LOG_INFO("OK  TetheringPassphrase\n");
    return true;
}

bool DbusConnmanTechnologyClient::setTethering(bool on)
{
    if (!_proxy)
        return false;
    VESK_LOG_INFO("TetheringState= [%d] \n", on);
    // Removes any leftover, so the cancel test below judges the error of this call.
    g_clear_error(&_error);
    // Calls ConnMan directly instead of through setProperty, which logs the failure before the
    // caller could ask whether it was a cancellation.
    bool done = connman_technology__call_set_property_sync(_proxy, "Tethering",
        g_variant_new_variant(g_variant_new_boolean(on)), ConnmanCalls::cancellable(), &_error);
    if (!done) {
        bool cancelled = isCancelled(_error);
        ConnmanCalls::logFailure(_error);
        if (!cancelled)
            ConnmanCalls::rebootBoard();
        return false;
    }
    VESK_LOG_INFO("OK  setTethering\n");
    return true;
}

bool DbusConnmanTechnologyClient::scan()
{
    if (!_proxy)
        return false;
    if (connman_technology__call_scan_sync(_proxy, ConnmanCalls::cancellable(), &_error)) {
        VESK_LOG_INFO("OK  scanWifi\n");
        // One success from any client ends the run of failures for all of them.
        gScanFailures = 0;
        return true;
    }
    bool cancelled = isCancelled(_error);
    ConnmanCalls::logFailure(_error);
    // A cancelled scan neither adds to the count nor resets it.
    if (cancelled)
        return false;
    // Failures one to three only return false; the fourth makes the count 4, which is above 3, so
    // it goes back to 0 and the board is rebooted.
    if (++gScanFailures > 3) {
        gScanFailures = 0;
        VESK_LOG_ERROR("ProcessUtils::systemReboot\n");
        ConnmanCalls::rebootBoard();
    }
    return false;
}

// False also stands for a state that could not be read, as the key is then absent.
bool DbusConnmanTechnologyClient::isTethering()
{
    _properties.clear();
    if (_usable)
        getProperties();
    auto found = _properties.find("Tethering");
    bool on = found != _properties.end() && found->second == "true";
    _properties.clear();
    return on;
}

int DbusConnmanTechnologyClient::isPowered()
{
    _properties.clear();
    if (_usable)
        getProperties();
    auto found = _properties.find("Powered");
    // No key gives 2, the text "true" gives 1 and any other text gives 0, so a failed read is not
    // mistaken for off.
    int powered = found == _properties.end() ? 2 : (found->second == "true" ? 1 : 0);
    _properties.clear();
    return powered;
}
