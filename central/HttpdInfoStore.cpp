#include "central/HttpdInfoStore.h"

#include "central/DbusManagerClient.h"
