#include "platform/wiringpi/wiringPi.h"

#include "common/VeskEnvironment.h"
#include "platform/wiringpi/OrangePiZeroPins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace {

struct ValueFile {
    std::string path;
    int fd = -1;
};

std::mutex gPinMutex;
ValueFile gValueFiles[OrangePiZeroPins::kCount];

std::string gpioPath(const std::string& rest)
{
    return VeskEnvironment::path("/sys/class/gpio/" + rest);
}

bool writeText(const std::string& path, const std::string& text)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// The open value file of a pin; reopened when VESK_ROOT moved it. Caller holds gPinMutex.
int valueFd(int pin)
{
    std::string path = gpioPath("gpio" + std::to_string(OrangePiZeroPins::line(pin)) + "/value");
    ValueFile& file = gValueFiles[pin];
    if (file.fd >= 0 && file.path == path)
        return file.fd;
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    file.path = path;
    return file.fd;
}

} // namespace

int wiringPiSetup(void)
{
    return 0;
}

void pinMode(int pin, int mode)
{
    int line = OrangePiZeroPins::line(pin);
    if (line < 0)
        return;
    std::string dir = gpioPath("gpio" + std::to_string(line));
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0)
        writeText(gpioPath("export"), std::to_string(line));
    writeText(dir + "/direction", mode == OUTPUT ? "out" : "in");
}

void digitalWrite(int pin, int value)
{
    if (OrangePiZeroPins::line(pin) < 0)
        return;
    std::lock_guard<std::mutex> lock(gPinMutex);
    int fd = valueFd(pin);
    if (fd >= 0) {
        ssize_t written = ::pwrite(fd, value == LOW ? "0" : "1", 1, 0);
        (void)written;
    }
}
