/*
 * Reads the settings that let the program run away from its board: a root for paths, a dry-run
 * journal, a time scale, and the HTTP ports and address. The environment is consulted anew
 * whenever a setting is needed and nothing is cached. Port and scale values that are malformed or
 * out of range fall back to their defaults.
 */
#include "common/VeskEnvironment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

std::string envText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

int envPort(const char* name, int fallback)
{
    std::string text = envText(name);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    long port = std::strtol(text.c_str(), &end, 10);
    // Trailing text such as "8080x" stops the parse early and is rejected. A number too large for
    // long comes back as the largest long and fails the upper limit.
    if (*end != '\0' || port <= 0 || port > 65535)
        return fallback;
    return static_cast<int>(port);
}

} // namespace

std::string VeskEnvironment::root()
{
    std::string value = envText("VESK_ROOT");
    // "/tmp/board//" becomes "/tmp/board", so a board path can be appended directly. A bare "/"
    // ends up empty, which means no prefix.
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    if (value == "/")
        value.clear();
    return value;
}

std::string VeskEnvironment::path(const std::string& boardPath)
{
    if (boardPath.empty() || boardPath[0] != '/')
        return boardPath;
    // These entries describe the calling process itself, so they are read from the real /proc.
    if (boardPath == "/proc/self" || boardPath.rfind("/proc/self/", 0) == 0)
        return boardPath;
    std::string prefix = root();
    // A path already under the root is returned unchanged, so a second call does no harm: with
    // root "/tmp/b", "/etc/x" becomes "/tmp/b/etc/x" and stays so.
    if (prefix.empty() || boardPath.rfind(prefix + "/", 0) == 0)
        return boardPath;
    return prefix + boardPath;
}

bool VeskEnvironment::isDryRun()
{
    return !envText("VESK_DRY_RUN").empty();
}

bool VeskEnvironment::journal(const std::string& action)
{
    std::string file = envText("VESK_DRY_RUN");
    if (file.empty())
        return false;
    std::string line = action;
    // Line breaks inside an action would split it into several journal entries.
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    line += '\n';
    // O_APPEND puts each write at the end of the file, and the lock keeps writers that also take
    // it from mixing their lines.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::flock(fd, LOCK_EX);
        ssize_t written = ::write(fd, line.data(), line.size());
        (void)written;
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
    // Even when the journal cannot be written, a dry run never acts.
    return true;
}

double VeskEnvironment::timeScale()
{
    std::string text = envText("VESK_TIME_SCALE");
    if (text.empty())
        return 1.0;
    char* end = nullptr;
    double scale = std::strtod(text.c_str(), &end);
    // Written as a negated comparison so that NaN, which strtod accepts, is rejected too.
    if (*end != '\0' || !(scale > 0.0) || scale > 1000.0)
        return 1.0;
    return scale;
}

long VeskEnvironment::scaledMillis(long millis)
{
    // The fraction is cut off: 5 at a scale of 0.1 gives 0, and sleepMillis then does not sleep.
    return static_cast<long>(static_cast<double>(millis) * timeScale());
}

long VeskEnvironment::scaledMicros(long micros)
{
    return static_cast<long>(static_cast<double>(micros) * timeScale());
}

void VeskEnvironment::sleepMillis(long millis)
{
    long scaled = scaledMillis(millis);
    if (scaled > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(scaled));
}

int VeskEnvironment::httpPort()
{
    return envPort("VESK_HTTP_PORT", 80);
}

int VeskEnvironment::httpsPort()
{
    return envPort("VESK_HTTPS_PORT", 443);
}

std::string VeskEnvironment::httpAddress()
{
    return envText("VESK_HTTP_ADDRESS");
}
