/*
 * Holds the client and its register store for the device classes, and appends energy readings to a
 * monthly CSV file. Register access goes through the store and does nothing without one. An energy
 * row is written only after the client, clock and user setting have been checked in turn; a file
 * that cannot be opened drops the row silently.
 */
#include "gpio/DeviceBase.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/SensorDataInfoStore.h"
#include "central/TimerInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/FileUtils.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"

#include <cstdio>

DeviceBase::DeviceBase(DbusManagerClient* client)
    : _pClient(client)
    , _pGpioInfoStore(client ? client->getGpioInfoStore() : nullptr)
{
}

DeviceBase::~DeviceBase() = default;

int DeviceBase::onPropertyUpdateTimeOut(int appId, int timerId)
{
    VESK_LOG_INFO("DeviceBase::onPropertyUpdateTimeOut::appId=[%d] and id=[%d]\n", appId, timerId);
    return 1;
}

void DeviceBase::setParamItem(int n, const std::string& key, const std::string& value)
{
    if (_pGpioInfoStore)
        _pGpioInfoStore->setParamItem(n, key, value);
}

void DeviceBase::getParamItem(int n, std::string& key, std::string& value)
{
    if (_pGpioInfoStore)
        _pGpioInfoStore->getParamItem(n, key, value);
}

void DeviceBase::writeEnergyCsv(const std::map<std::string, int>& values)
{
    if (!_pClient || !_pClient->getTimerInfoStore()->isNtpSynchronized())
        return;
    // Stays true, and the row is written, unless the call changes it.
    bool collecting = true;
    _pClient->getUserInfoStore()->isCollectingEnergy(collecting);
    if (!collecting)
        return;

    const std::string path = VeskEnvironment::path(
        getEnergyDirectory() + "/" + SensorDataInfoStore::currentMonthKey() + "_Energy.csv");
    // Header and rows both follow the map's key order, so a month's calls must pass the same keys
    // for the columns to match. Keys a and b with values 5 and 7 give "Epoch,a,b", then the time
    // followed by ",5,7".
    if (!FileUtils::exists(path.c_str())) {
        FILE* file = std::fopen(path.c_str(), "a");
        if (!file)
            return;
        std::fputs("Epoch", file);
        for (const auto& entry : values)
            std::fprintf(file, ",%s", entry.first.c_str());
        std::fputs("\n", file);
        std::fclose(file);
    }
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
        return;
    std::fprintf(file, "%lld", static_cast<long long>(nowEpochSeconds()));
    for (const auto& entry : values)
        std::fprintf(file, ",%d", entry.second);
    std::fputs("\n", file);
    std::fclose(file);
}
