/*
 * Answers whether the hub is online from ConnMan's manager state and hands its private address to
 * the controller's store. The Wi-Fi interface name is read from that store once, in the
 * constructor, and every later check uses that copy next to the fixed name eth0. A positive online
 * check also looks at both addresses and asks dhclient for new leases when neither is private.
 */
#include "network/Monitor.h"

#include "central/NetWorkInfoStore.h"
#include "common/Logger.h"
#include "common/ProcessUtils.h"
#include "common/SystemInfoUtils.h"
#include "network/Controller.h"
#include "network/connman/VeskConnmanInfo.h"

#include <cctype>

namespace {
std::string addressOf(const std::string& interfaceName)
{
    std::string address;
    SystemInfoUtils::getIpAddress(interfaceName, address);
    return address;
}
}

Monitor::Monitor(Controller& controller)
    : _controller(controller)
{
    VESK_LOG_INFO("Contructor\n");
    _info = new VeskConnmanInfo();
    _controller.getNetWorkInfoStore()->getInterfaceName(_interface);
}

Monitor::~Monitor()
{
    VESK_LOG_INFO("Destructor\n");
    delete _info;
}

void Monitor::setStateCallback(DbusConnmanManagerClient::StateCallback callback)
{
    _info->setStateCallback(std::move(callback));
}

bool Monitor::getIp4(const std::string& interfaceName)
{
    std::string address = addressOf(interfaceName);
    VESK_LOG_INFO("ip4= [%s]\n", address.c_str());
    if (address.empty() || address == "0.0.0.0")
        return false;
    return ProcessUtils::isPrivateAddress(address);
}

bool Monitor::hasInternet()
{
    if (!_info)
        return false;
    int state = _info->getState();
    bool online = state == CONNMAN_STATE_ONLINE || state == CONNMAN_STATE_READY;
    // One private address on either interface is enough to skip the renewal. The answer was fixed
    // before it, so a failed renewal still returns true.
    if (online && !getIp4(_interface) && !getIp4("eth0")) {
        renewDhcp("eth0");
        renewDhcp(_interface);
    }
    VESK_LOG_INFO("OK hasInternet()=%d\n", online ? 1 : 0);
    return online;
}

bool Monitor::updatePrivateIp()
{
    std::string address;
    if (getIp4(_interface))
        address = addressOf(_interface);
    else if (getIp4("eth0"))
        address = addressOf("eth0");
    // When neither interface has a private address, the empty text is passed on.
    _controller.getNetWorkInfoStore()->setPrivateIp4(address);
    return true;
}

bool Monitor::renewDhcp(const std::string& interfaceName)
{
    VESK_LOG_INFO("Requesting new DHCP lease on %s\n", interfaceName.c_str());
    if (!isValidInterfaceName(interfaceName)) {
        VESK_LOG_INFO("BAD interface name refused.\n");
        return true;
    }
    // The old lease is released first, then a second run asks for a new one.
    ProcessUtils::runArgv({ "dhclient", "-v", "-r", interfaceName });
    ProcessUtils::runArgv({ "dhclient", "-v", interfaceName });
    return true;
}

bool Monitor::isValidInterfaceName(const std::string& name)
{
    // Linux interface names hold at most 15 characters. A leading "-" would be read by dhclient as
    // an option.
    if (name.empty() || name.size() > 15 || name == "." || name == ".." || name.front() == '-')
        return false;
    for (unsigned char c : name) {
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}
