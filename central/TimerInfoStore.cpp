#include "central/TimerInfoStore.h"

#include "central/DbusManagerClient.h"

int TimerInfoStore::startTimeout(int timerId, int milliseconds)
{
    if (!_pClient || milliseconds < 1)
        return -1;
    return _pClient->setTimeout(_pClient->getAppId(), timerId, 1, milliseconds);
}
