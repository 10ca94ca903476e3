#include "central/PrivateSettingInfoStore.h"

#include "central/DbusManagerClient.h"
