/*
 * Runs the Wi-Fi hotspot through two ConnMan clients: the technology client sets and switches
 * tethering, the manager client lists who has joined. init must succeed before start; without a
 * Wi-Fi client the methods that need it return false.
 */
#include "network/connman/VeskConnmanTether.h"

#include "common/Logger.h"
#include "network/connman/ConnmanCommon.h"
#include "network/connman/DbusConnmanManagerClient.h"
#include "network/connman/DbusConnmanTechnologyClient.h"

VeskConnmanTether::~VeskConnmanTether()
{
    delete _wifi;
    delete _manager;
}

// May be called again, since it drops the old clients first. If only the manager fails, the Wi-Fi
// client stays, so start and stop still work while getTetheringClients returns false.
bool VeskConnmanTether::init()
{
    delete _wifi;
    delete _manager;
    _wifi = new DbusConnmanTechnologyClient();
    _manager = new DbusConnmanManagerClient();
    if (!_wifi->init("/net/connman/technology/wifi")) {
        delete _wifi;
        _wifi = nullptr;
        return false;
    }
    if (!_manager->init()) {
        delete _manager;
        _manager = nullptr;
        return false;
    }
    return true;
}

bool VeskConnmanTether::start(const std::string& name, const std::string& passphrase)
{
    if (!_wifi)
        return false;
    // The limit counts bytes, not characters: 32 is the longest SSID that Wi-Fi allows.
    if (name.empty() || name.size() > 32 || passphrase.size() < 8 || !ConnmanValues::isSafeLine(name)
        || !ConnmanValues::isSafeLine(passphrase)) {
        VESK_LOG_INFO("BAD ssid or pass.\n");
        return false;
    }
    if (!_wifi->setTetheringIdentifier(name)) {
        VESK_LOG_INFO("BAD Unable to set tethering SSID.\n");
        return false;
    }
    if (!_wifi->setTetheringPassphrase(passphrase)) {
        VESK_LOG_INFO("BAD Unable to set tethering pass.\n");
        return false;
    }
    if (!_wifi->setTethering(true)) {
        VESK_LOG_INFO("BAD Unable to start tethering.\n");
        return false;
    }
    return true;
}

bool VeskConnmanTether::stop()
{
    return _wifi && _wifi->setTethering(false);
}

bool VeskConnmanTether::isTethering()
{
    return _wifi && _wifi->isTethering();
}

bool VeskConnmanTether::getTetheringClients(std::vector<std::string>& list)
{
    return _manager && _manager->getTetheringClients(list);
}
