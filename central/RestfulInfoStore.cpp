#include "central/RestfulInfoStore.h"

#include "central/DbusManagerClient.h"
