#ifndef VESK_NETWORK_CONNMAN_DBUSCONNMANTECHNOLOGYCLIENT_H
#define VESK_NETWORK_CONNMAN_DBUSCONNMANTECHNOLOGYCLIENT_H

#include "network/connman/ConnmanCommon.h"

#include <map>
#include <string>

typedef struct _ConnmanTechnology ConnmanTechnology;

// Client of one ConnMan technology ("/net/connman/technology/wifi", ...).
class DbusConnmanTechnologyClient {
public:
    DbusConnmanTechnologyClient();
    virtual ~DbusConnmanTechnologyClient();
    DbusConnmanTechnologyClient(const DbusConnmanTechnologyClient&) = delete;
    DbusConnmanTechnologyClient& operator=(const DbusConnmanTechnologyClient&) = delete;

    // Without a system bus the board is reset.
    bool init(const std::string& path);
    void uninit();

    bool getProperties();
    bool setPowered(bool on);
    bool setTetheringIdentifier(const std::string& name);
    bool setTetheringPassphrase(const std::string& passphrase);
    // A refused switch resets the board.
    bool setTethering(bool on);
    // The fourth failed scan in a row, over every client of the process,
    // resets the board.
    bool scan();
    bool isTethering();
    // 1 on, 0 off, 2 not read.
    int isPowered();

    // Failed scans in a row, over the whole process.
    static int scanFailures();

private:
    bool setProperty(const char* name, GVariant* value);

    ConnmanTechnology* _proxy = nullptr;
    GDBusConnection* _bus = nullptr;
    GError* _busError = nullptr;
    GError* _proxyError = nullptr;
    GError* _error = nullptr;
    std::map<std::string, std::string> _properties;
    bool _usable = true;
};

#endif
