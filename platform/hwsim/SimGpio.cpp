/*
 * Lays out and reads back a sysfs-like GPIO tree under a root folder, with one directory per
 * header pin. create, value and report all go through linePath, which turns a wiringPi pin into
 * its gpioN directory. No state is held in memory, so create must have run before the other two
 * find anything to read.
 */
#include "platform/hwsim/SimGpio.h"

#include "platform/wiringpi/OrangePiZeroPins.h"

#include <sys/stat.h>

#include <cerrno>

#include <fstream>

namespace {

std::string linePath(const std::string& root, int pin)
{
    return root + "/sys/class/gpio/gpio" + std::to_string(OrangePiZeroPins::line(pin));
}

// Makes each prefix of the path in turn, parents first: "/a/b" gives "/a", then "/a/b". A
// directory that already exists counts as made, so create can run again over the same root.
bool makeDirs(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            if (::mkdir(path.substr(0, i).c_str(), 0755) != 0 && errno != EEXIST)
                return false;
    return true;
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return bool(out);
}

std::string firstWord(const std::string& path)
{
    std::ifstream in(path);
    std::string word;
    in >> word;
    return word;
}

} // namespace

bool SimGpio::create(const std::string& root)
{
    std::string base = root + "/sys/class/gpio";
    if (!makeDirs(base) || !writeFile(base + "/export", "") || !writeFile(base + "/unexport", ""))
        return false;
    for (int pin = 0; pin < OrangePiZeroPins::kCount; ++pin) {
        std::string dir = linePath(root, pin);
        if (!makeDirs(dir) || !writeFile(dir + "/direction", "in\n") || !writeFile(dir + "/value", "0\n"))
            return false;
    }
    return true;
}

int SimGpio::value(const std::string& root, int pin)
{
    if (OrangePiZeroPins::line(pin) < 0)
        return -1;
    std::string word = firstWord(linePath(root, pin) + "/value");
    // Only the first character decides; a missing or empty file gives -1, like any other text.
    return word.empty() ? -1 : word[0] == '1' ? 1 : word[0] == '0' ? 0 : -1;
}

std::string SimGpio::report(const std::string& root)
{
    std::string text;
    for (int pin = 0; pin < OrangePiZeroPins::kCount; ++pin) {
        std::string dir = linePath(root, pin);
        text += std::to_string(pin) + " gpio" + std::to_string(OrangePiZeroPins::line(pin)) + " "
            + firstWord(dir + "/direction") + " " + std::to_string(value(root, pin)) + "\n";
    }
    return text;
}
