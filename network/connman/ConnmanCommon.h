#ifndef VESK_NETWORK_CONNMAN_CONNMANCOMMON_H
#define VESK_NETWORK_CONNMAN_CONNMANCOMMON_H

#include <gio/gio.h>
#include <map>
#include <string>

// ConnMan's Manager "State" (and a service's "State") as a number.
enum ConnmanState {
    CONNMAN_STATE_ONLINE = 0,
    CONNMAN_STATE_READY = 1,
    CONNMAN_STATE_IDLE = 3,
    CONNMAN_STATE_FAILURE = 4,
    CONNMAN_STATE_ASSOCIATION = 5,
    CONNMAN_STATE_CONFIGURATION = 6,
    CONNMAN_STATE_UNDETERMINED = 7,
};

ConnmanState connmanStateFromText(const std::string& state);

// Decodes an a{sv} dictionary into the map: texts, booleans ("true" and
// "false"), bytes and 32-bit integers as decimal text; nested a{sv} land
// beside the outer keys; other values are skipped.
void variantDictToMap(GVariant* dictionary, std::map<std::string, std::string>& map);

// ConnMan's error names 1 ("out-of-range") to 8 ("blocked"); 0 otherwise.
int connmanErrorCode(const char* errorName);

// What every ConnMan client shares.
class ConnmanCalls {
public:
    virtual ~ConnmanCalls() = default;

    // Passed to every ConnMan call: cancelled when the program stops, so
    // that no call in flight holds up the shutdown.
    static GCancellable* cancellable();
    // Cancels the calls in flight and every later one, until resume().
    static void cancelAll();
    static void resume();

    // Resets the board, unless the program is stopping.
    static void rebootBoard();

    // Logs "Failed message=[%s] and code=[%d]" at error level and frees it.
    static void logFailure(GError*& error);
};

// Checks of outside values before they reach a path, a command or an INI file.
class ConnmanValues {
public:
    virtual ~ConnmanValues() = default;

    // The service id: the object path without "/net/connman/service/".
    static std::string serviceId(const std::string& servicePath);
    // Letters, digits, "_" and "-" only (ConnMan's ids), at most 255 bytes.
    static bool isValidServiceId(const std::string& id);
    // A value that may stand on one INI line: no control characters.
    static bool isSafeLine(const std::string& value);
};

#endif
