/*
 * Maps the board path through VeskEnvironment, then opens it with close-on-exec set.
 */
#include "gpio/sensor/I2cDev.h"

#include "common/VeskEnvironment.h"

#include <fcntl.h>

int openI2cBus(const char* boardPath)
{
    return ::open(VeskEnvironment::path(boardPath).c_str(), O_RDWR | O_CLOEXEC);
}
