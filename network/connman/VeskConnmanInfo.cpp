/*
 * Reports and switches network state from two sources: sysfs for the wireless interface, ConnMan's
 * manager and technology objects for the rest. The manager client lives as long as the object,
 * while the technology client is rebuilt by selectTechnology whenever power is read or set. scan
 * builds on isPowered, which leaves the Wi-Fi client selected for it.
 */
#include "network/connman/VeskConnmanInfo.h"

#include "common/FileUtils.h"
#include "common/VeskEnvironment.h"
#include "network/connman/DbusConnmanTechnologyClient.h"

#include <vector>

namespace {
const char* technologyPath(int kind)
{
    switch (kind) {
    case VeskConnmanInfo::TECHNOLOGY_WIFI:
        return "/net/connman/technology/wifi";
    case VeskConnmanInfo::TECHNOLOGY_ETHERNET:
        return "/net/connman/technology/ethernet";
    default:
        return nullptr;
    }
}
}

// A null _manager marks a failed init: getState and getServices then return -1, and
// getTechnologies leaves its outputs untouched.
VeskConnmanInfo::VeskConnmanInfo()
{
    _manager = new DbusConnmanManagerClient();
    if (!_manager->init()) {
        delete _manager;
        _manager = nullptr;
    }
}

VeskConnmanInfo::~VeskConnmanInfo()
{
    delete _manager;
    delete _technology;
}

bool VeskConnmanInfo::getLinkState(std::string& name, int& state)
{
    state = 2;
    const std::string base = VeskEnvironment::path("/sys/class/net");
    std::vector<std::string> entries;
    if (!FileUtils::listDirectory(base.c_str(), entries) || entries.empty())
        return false;
    bool found = false;
    for (const std::string& entry : entries) {
        // The kernel gives wireless interfaces this subdirectory, so its presence separates them
        // from wired and virtual ones.
        if (!FileUtils::isDirectory((base + "/" + entry + "/wireless").c_str()))
            continue;
        found = true;
        name = entry;
        std::string operstate;
        FileUtils::readToString((base + "/" + entry + "/operstate").c_str(), operstate);
        // A substring search is used because the sysfs text ends in a newline. Other words, such
        // as "dormant", match neither branch.
        if (operstate.find("up") != std::string::npos)
            state = 0;
        else if (operstate.find("down") != std::string::npos)
            state = 1;
    }
    return found;
}

void VeskConnmanInfo::setStateCallback(DbusConnmanManagerClient::StateCallback callback)
{
    DbusConnmanManagerClient::setStateCallback(std::move(callback));
}

// The old client is deleted first, so after a failure _technology is null rather than pointing at
// the previous kind.
bool VeskConnmanInfo::selectTechnology(int kind)
{
    delete _technology;
    _technology = nullptr;
    const char* path = technologyPath(kind);
    if (!path)
        return false;
    auto* client = new DbusConnmanTechnologyClient();
    if (!client->init(path)) {
        delete client;
        return false;
    }
    _technology = client;
    return true;
}

void VeskConnmanInfo::getTechnologies(std::map<std::string, std::string>& table, int& count)
{
    if (_manager)
        _manager->getTechnologies(table, count);
}

// Returns 1 when the change was accepted, 0 when it was refused and -1 when the technology can't
// be selected.
int VeskConnmanInfo::setPowered(int kind, bool on)
{
    if (!selectTechnology(kind))
        return -1;
    return _technology->setPowered(on) ? 1 : 0;
}

int VeskConnmanInfo::isPowered(int kind)
{
    if (!selectTechnology(kind))
        return -1;
    return _technology->isPowered();
}

int VeskConnmanInfo::getState()
{
    return _manager ? _manager->getState() : -1;
}

int VeskConnmanInfo::scan()
{
    int powered = isPowered(TECHNOLOGY_WIFI);
    // Past this check the Wi-Fi client is known to exist, because isPowered returns -1 when
    // selecting it fails.
    if (powered == 0 || powered == -1)
        return -1;
    _technology->scan();
    return _technology->scan() ? 0 : -1;
}

int VeskConnmanInfo::getServices(DbusConnmanManagerClient::ServiceList& list, int& count)
{
    if (!_manager)
        return -1;
    return _manager->getServices(list, count) ? 0 : -1;
}
