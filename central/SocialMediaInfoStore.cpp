#include "central/SocialMediaInfoStore.h"

#include "central/DbusManagerClient.h"
