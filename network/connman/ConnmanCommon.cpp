/*
 * Shared helpers for the ConnMan clients: they translate ConnMan's texts and dictionaries into
 * numbers and string maps, and check values before use elsewhere. One process-wide cancellable
 * ties the clients' calls together, so a single cancel reaches those in flight.
 */
#include "network/connman/ConnmanCommon.h"

#include "common/DaemonMain.h"
#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/ProcessUtils.h"

#include <cctype>
#include <cstring>

ConnmanState connmanStateFromText(const std::string& state)
{
    static const std::map<std::string, ConnmanState> states = {
        { "online", CONNMAN_STATE_ONLINE },
        { "ready", CONNMAN_STATE_READY },
        { "idle", CONNMAN_STATE_IDLE },
        { "failure", CONNMAN_STATE_FAILURE },
        { "association", CONNMAN_STATE_ASSOCIATION },
        { "configuration", CONNMAN_STATE_CONFIGURATION },
    };
    auto found = states.find(state);
    // A text that is not in the table, the empty one included, gives CONNMAN_STATE_UNDETERMINED.
    return found == states.end() ? CONNMAN_STATE_UNDETERMINED : found->second;
}

void variantDictToMap(GVariant* dictionary, std::map<std::string, std::string>& map)
{
    // The iteration below unpacks "{sv}" entries, so any other type has to be turned away first.
    if (!dictionary || !g_variant_is_of_type(dictionary, G_VARIANT_TYPE("a{sv}")))
        return;
    GVariantIter iter;
    g_variant_iter_init(&iter, dictionary);
    gchar* key = nullptr;
    GVariant* value = nullptr;
    // Each step hands over a new key and a new value reference; both are released at the end of
    // the round, so leaving the loop early would leak them.
    while (g_variant_iter_next(&iter, "{sv}", &key, &value)) {
        if (g_variant_is_container(value)) {
            // The same map is passed down: {"A": {"B": "x"}} yields B=x and no A, and a repeated
            // key keeps the value read last.
            if (g_variant_is_of_type(value, G_VARIANT_TYPE("a{sv}")))
                variantDictToMap(value, map);
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            map[key] = g_variant_get_string(value, nullptr);
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            map[key] = g_variant_get_boolean(value) ? "true" : "false";
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTE)) {
            GeneralUtils::intToString(g_variant_get_byte(value), map[key]);
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
            GeneralUtils::intToString(g_variant_get_int32(value), map[key]);
        }
        g_free(key);
        g_variant_unref(value);
    }
}

int connmanErrorCode(const char* errorName)
{
    if (!errorName)
        return 0;
    static const char* const names[] = { "out-of-range", "pin-missing", "dhcp-failed", "connect-failed",
        "login-failed", "auth-failed", "invalid-key", "blocked" };
    // The position plus one is the code, so "invalid-key" at index 6 gives 7. The order of the
    // names and the bound of 8 must stay in step.
    for (int i = 0; i < 8; ++i) {
        if (std::strcmp(errorName, names[i]) == 0)
            return i + 1;
    }
    return 0;
}

GCancellable* ConnmanCalls::cancellable()
{
    static GCancellable* calls = g_cancellable_new();
    return calls;
}

void ConnmanCalls::cancelAll()
{
    g_cancellable_cancel(cancellable());
}

void ConnmanCalls::resume()
{
    // Until this runs, a call given the cancellable fails at once. It must not run while a call is
    // still using it.
    g_cancellable_reset(cancellable());
}

void ConnmanCalls::rebootBoard()
{
    if (!DaemonMain::isRunning()) {
        VESK_LOG_INFO("Stopping: no reboot.\n");
        return;
    }
    ProcessUtils::systemReboot(false);
}

void ConnmanCalls::logFailure(GError*& error)
{
    if (!error)
        return;
    VESK_LOG_ERROR("Failed message=[%s] and code=[%d]\n", error->message, error->code);
    // The caller's pointer is null afterwards and can be used for the next call.
    g_clear_error(&error);
}

std::string ConnmanValues::serviceId(const std::string& servicePath)
{
    std::string id = servicePath;
    GeneralUtils::replaceAll(id, "/net/connman/service/", "");
    return id;
}

bool ConnmanValues::isValidServiceId(const std::string& id)
{
    if (id.empty() || id.size() > 255)
        return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which plain char
    // can give for bytes above 0x7f.
    for (unsigned char c : id) {
        if (!(std::isalnum(c) || c == '_' || c == '-'))
            return false;
    }
    return true;
}

bool ConnmanValues::isSafeLine(const std::string& value)
{
    for (unsigned char c : value) {
        // Bytes from 0x80 up pass, so UTF-8 text is accepted, while a line feed (0x0a) is refused.
        // Empty text passes too.
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}
