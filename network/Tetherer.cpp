/*
 * Turns tethering on or off through a client object that is made on first use, kept for later
 * calls and freed by the destructor. Both directions initialise the client and ask for the current
 * state before they change anything.
 */
#include "network/Tetherer.h"

#include "central/NetWorkInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "network/Controller.h"
#include "network/connman/VeskConnmanTether.h"

#include <new>

Tetherer::Tetherer(Controller& controller)
    : _controller(controller)
{
}

Tetherer::~Tetherer()
{
    delete _tether;
}

bool Tetherer::start()
{
    std::string ssid, passphrase;
    _controller.getNetWorkInfoStore()->getTetherSsid(ssid);
    _controller.getNetWorkInfoStore()->getTetherPassword(passphrase);
    VESK_LOG_INFO("OK Start tethering[%s]-[%s].\n", LogText::escape(ssid).c_str(), "********");
    // The nothrow form gives null instead of an exception, which is what the check below relies
    // on.
    if (!_tether)
        _tether = new (std::nothrow) VeskConnmanTether();
    if (!_tether) {
        VESK_LOG_ERROR("BAD Allocation.\n");
        return false;
    }
    if (!_tether->init()) {
        VESK_LOG_INFO("Failed to initialize tetherer.\n");
        return false;
    }
    // Tethering that is already on gives false, because this call did not switch it on.
    if (_tether->isTethering())
        return false;
    if (!_tether->start(ssid, passphrase)) {
        VESK_LOG_INFO("BAD Tethering failed.\n");
        return false;
    }
    return true;
}

bool Tetherer::stop()
{
    if (!_tether)
        _tether = new (std::nothrow) VeskConnmanTether();
    if (!_tether) {
        VESK_LOG_ERROR("BAD Allocation.\n");
        return false;
    }
    if (!_tether->init()) {
        VESK_LOG_INFO("Failed to initialize tetherer.\n");
        return false;
    }
    // Already off counts as success, so stopping twice does no harm.
    if (!_tether->isTethering()) {
        VESK_LOG_INFO("Not tethering.\n");
        return true;
    }
    if (!_tether->stop()) {
        VESK_LOG_INFO("BAD Failed to stop tethering.\n");
        return false;
    }
    return true;
}
