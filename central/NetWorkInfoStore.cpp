#include "central/NetWorkInfoStore.h"

#include "central/DbusManagerClient.h"
