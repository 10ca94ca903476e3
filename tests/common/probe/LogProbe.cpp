// Sets up logging as a daemon does and writes one line of each level.
// Usage: log_probe <program name> [stderr]
#include "common/Logger.h"

#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    bool toStandardError = argc > 2 && std::strcmp(argv[2], "stderr") == 0;
    Logger::setupProgramLogging(argv[1], toStandardError);
    VESK_LOG_INFO("probe information %d\n", 1);
    VESK_LOG_WARN("probe warning %d\n", 2);
    VESK_LOG_ERROR("probe error %d\n", 3);
    Logger::destroyInstance();
    return 0;
}
