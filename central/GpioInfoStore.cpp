#include "central/GpioInfoStore.h"

#include "central/DbusManagerClient.h"
