#include "central/LocalizationInfoStore.h"

#include "central/DbusManagerClient.h"
