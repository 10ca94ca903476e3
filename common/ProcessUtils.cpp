/*
 * Runs commands and queries the system: processes, host names, addresses, memory and power state.
 * Methods that start a command or change the system first hand its text to
 * VeskEnvironment::journal; when that returns true they stop there and report 0 or an empty text,
 * as if done. Shell command lines go through runCommand and runAndRead, while word lists go
 * through forkExec, which involves no shell.
 */
#include "common/ProcessUtils.h"

#include "common/FileUtils.h"
#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/reboot.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char* const kPublicHosts[] = { "www.example.com", "www.iana.org" };
const char* const kPublicResolver = "8.8.8.8";

int resolveError(const char* host)
{
    struct hostent entry;
    struct hostent* result = nullptr;
    // Holds the strings and addresses that entry points to, so it has to live as long as the
    // result is used.
    std::vector<char> buffer(8192);
    int error = 0;
    gethostbyname_r(host, &entry, buffer.data(), buffer.size(), &result, &error);
    if (result)
        return 0;
    // A failure without a code still has to differ from 0, which means resolved.
    return error ? error : HOST_NOT_FOUND;
}

} // namespace

// Returns the first process whose name contains the given text, so a short name can match a longer
// one. Linux cuts the name in status to 15 characters, so a longer search text finds nothing. Use
// found to tell a miss from a pid.
int ProcessUtils::getPidByName(const std::string& name, bool& found)
{
    found = false;
    std::vector<std::string> entries;
    FileUtils::listDirectory(VeskEnvironment::path("/proc").c_str(), entries);
    for (const std::string& entry : entries) {
        std::string status;
        FileUtils::readToString(VeskEnvironment::path("/proc/" + entry + "/status").c_str(), status);
        // Entries of /proc that are not processes have no status text and are skipped here.
        if (status.empty())
            continue;
        std::string processName;
        GeneralUtils::getFieldValue(status, "Name", processName);
        if (!GeneralUtils::contains(processName.c_str(), name.c_str()))
            continue;
        found = true;
        std::string pidText;
        GeneralUtils::getFieldValue(status, "Pid", pidText);
        int pid = 0;
        GeneralUtils::stringToInt(pidText, pid);
        return pid;
    }
    return 0;
}

int ProcessUtils::getCurrentDir(std::string& out)
{
    char* dir = get_current_dir_name();
    out = dir ? dir : "";
    // The folder's text is allocated by the C library and belongs to the caller; freeing null is
    // harmless.
    std::free(dir);
    return 1;
}

std::string ProcessUtils::getHostName()
{
    char name[1024] = {};
    // The last byte is held back and stays 0, so even a cut name is terminated.
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

int ProcessUtils::runCommand(const char* command)
{
    if (!command || VeskEnvironment::journal(command))
        return 0;
    // This is a wait status, not the exit code: on Linux a command that exits with 1 gives 256.
    return std::system(command);
}

std::string ProcessUtils::runAndRead(const char* command)
{
    std::string output;
    if (!command || VeskEnvironment::journal(command))
        return output;
    FILE* pipe = popen(command, "r");
    if (!pipe)
        return output;
    char block[1024];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, pipe)) > 0)
        output.append(block, n);
    // Waits for the command to end; its exit status is dropped.
    pclose(pipe);
    return output;
}

namespace {

// For the journal only: words are not quoted, so the line may not split back into the same words.
std::string joinWords(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& word : argv)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

// The program's file: argv[0] itself when it holds a "/", else the first
// executable of that name on PATH.
std::string programFile(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // Empty parts of PATH are skipped. For "/a:/b" start takes the values 0, 3 and 6, and 6
        // ends the loop.
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

// The child's pid, or -1. Everything the child needs is built before the
// fork: a threaded program's child may only make async-signal-safe calls.
pid_t forkExec(const std::vector<std::string>& argv)
{
    // Needs at least one word; both callers reject an empty list first.
    std::string file = programFile(argv[0]);
    std::vector<char*> words;
    // The pointers lead into argv's own strings, and execv expects a null pointer after the last
    // one.
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv(file.c_str(), words.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the parent, which exit would run and flush a second time.
        _exit(127);
    }
    return pid;
}

} // namespace

// Waits and returns the program's exit code, 127 also when it could not be executed. An empty
// list, a failed fork or wait, and an end by signal give -1.
int ProcessUtils::runArgv(const std::vector<std::string>& argv)
{
    if (argv.empty() || VeskEnvironment::journal(joinWords(argv)))
        return argv.empty() ? -1 : 0;
    pid_t pid = forkExec(argv);
    if (pid < 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal may interrupt the wait while the child still runs, so only other errors give
        // up.
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Does not wait: the caller gets the pid and has to reap the child with waitpid, or it may remain
// as a zombie. 0 means the command was only journalled.
int ProcessUtils::spawnArgv(const std::vector<std::string>& argv)
{
    if (argv.empty() || VeskEnvironment::journal(joinWords(argv)))
        return argv.empty() ? -1 : 0;
    return forkExec(argv);
}

// Despite the name, 0 means success; otherwise it is the resolver's error for the second host,
// which is asked only when the first fails.
int ProcessUtils::isHostResolvable()
{
    int error = resolveError(kPublicHosts[0]);
    if (error != 0)
        error = resolveError(kPublicHosts[1]);
    return error;
}

bool ProcessUtils::isDnsReachable()
{
    struct in_addr address;
    if (inet_aton(kPublicResolver, &address) == 0)
        return false;
    struct hostent entry;
    struct hostent* result = nullptr;
    std::vector<char> buffer(8192);
    int error = 0;
    // A reverse lookup through the system's configured resolver; the address is what is asked
    // about, not necessarily the server asked.
    gethostbyaddr_r(&address, sizeof address, AF_INET, &entry, buffer.data(), buffer.size(), &result, &error);
    return result && result->h_name && *result->h_name;
}

uint32_t ProcessUtils::parseIPv4(const std::string& text)
{
    uint32_t value = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        unsigned number = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            number = number * 10 + static_cast<unsigned>(text[pos] - '0');
            // Checked after each digit, so a long run of digits cannot overflow number.
            if (number > 255)
                return 0;
            ++pos;
        }
        if (part < 3) {
            if (pos >= text.size() || text[pos] != '.')
                return 0;
            ++pos;
        }
        value = (value << 8) | number;
    }
    return value;
}

bool ProcessUtils::isPrivateAddress(const std::string& text)
{
    uint32_t address = parseIPv4(text);
    if (address == 0)
        return false;
    return (address & 0xFF000000u) == 0x0A000000u || (address & 0xFFF00000u) == 0xAC100000u
        || (address & 0xFFFF0000u) == 0xC0A80000u;
}

void ProcessUtils::clearCache()
{
    if (VeskEnvironment::journal("sync; echo 3 > /proc/sys/vm/drop_caches"))
        return;
    // The kernel drops only clean pages, so changed ones are written out first to free more.
    sync();
    int fd = ::open(VeskEnvironment::path("/proc/sys/vm/drop_caches").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::write(fd, "3", 1) != 1)
        VESK_LOG_ERROR("error writing to clear cache\n");
    if (fd >= 0)
        ::close(fd);
}

void ProcessUtils::systemReboot(bool noSync)
{
    (void)noSync; // a reboot always syncs first
    VESK_LOG_INFO("System Reboot!!\n");
    if (VeskEnvironment::journal("sync; reboot"))
        return;
    // reboot() restarts at once without writing out cached data, so unsynced changes would be
    // lost.
    sync();
    reboot(RB_AUTOBOOT);
}

// Returns 0 whatever the command's result.
int ProcessUtils::shutdown(bool noSync)
{
    VESK_LOG_INFO("System Reboot!!\n");
    if (VeskEnvironment::journal(noSync ? "shutdown -P now" : "sync; shutdown -P now"))
        return 0;
    if (!noSync)
        sync();
    int result = std::system("shutdown -P now");
    (void)result;
    return 0;
}

// The first number in statm is the whole virtual size in pages, not the resident part: 5000 pages
// of 4096 bytes give 20480000. Results above INT_MAX are clamped.
int ProcessUtils::getMemoryUsage()
{
    char text[33] = {};
    int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // One byte less than the array, so the text stays terminated for sscanf.
    ssize_t n = ::read(fd, text, 32);
    ::close(fd);
    if (n <= 0)
        return -1;
    long size = 0, resident = 0, shared = 0;
    if (std::sscanf(text, "%ld %ld %ld", &size, &resident, &shared) < 1)
        return -1;
    long long bytes = static_cast<long long>(size) * sysconf(_SC_PAGESIZE);
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}
