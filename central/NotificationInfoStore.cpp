#include "central/NotificationInfoStore.h"

#include "central/DbusManagerClient.h"
