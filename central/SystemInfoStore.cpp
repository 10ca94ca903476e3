#include "central/SystemInfoStore.h"

#include "central/DbusManagerClient.h"
