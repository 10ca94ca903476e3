#include "central/SensorDataInfoStore.h"

#include "central/DbusManagerClient.h"
