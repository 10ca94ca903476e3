/*
 * Drives GPIO lines through the sysfs files. pinMode exports a line and sets its direction, which
 * gives the value file that digitalWrite then opens and keeps open for each pin. A write to a line
 * not yet exported finds no file and is dropped, and the next write tries the open again. Pins
 * outside the header's table are ignored.
 */
#include "platform/wiringpi/wiringPi.h"

#include "common/VeskEnvironment.h"
#include "platform/wiringpi/OrangePiZeroPins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

struct ValueFile {
    std::string root;
    int fd = -1;
};

// Guards gValueFiles, so that no thread closes a descriptor while another writes through it.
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

// The open value file of a pin, reopened when VESK_ROOT changed. The fan
// writes its pin two thousand times a second: no allocation on this path.
// Caller holds gPinMutex.
int valueFd(int pin)
{
    const char* rootEnv = std::getenv("VESK_ROOT");
    const char* root = rootEnv ? rootEnv : "";
    ValueFile& file = gValueFiles[pin];
    // Comparing the string with a plain C string builds no temporary, which keeps the usual path
    // free of allocation.
    if (file.fd >= 0 && file.root == root)
        return file.fd;
    if (file.fd >= 0)
        ::close(file.fd);
    std::string path = gpioPath("gpio" + std::to_string(OrangePiZeroPins::line(pin)) + "/value");
    file.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    file.root = root;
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
    // Exporting a line that is already exported fails, so the export is left out when its
    // directory exists.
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
        // Writing at offset 0 each time keeps the position of the reused descriptor from moving
        // on; a value other than LOW counts as high.
        ssize_t written = ::pwrite(fd, value == LOW ? "0" : "1", 1, 0);
        (void)written;
    }
}
