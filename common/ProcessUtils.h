#ifndef VESK_COMMON_PROCESSUTILS_H
#define VESK_COMMON_PROCESSUTILS_H

#include <cstdint>
#include <string>
#include <vector>

// Processes, shell commands, name resolution, cache, reboot and power-off.
// In a dry run (VESK_DRY_RUN) nothing is carried out; the journal gets one
// line per action: the command text for runCommand and runAndRead,
// "sync; echo 3 > /proc/sys/vm/drop_caches" for clearCache, "sync; reboot"
// for systemReboot and "shutdown -P now" for shutdown, behind "sync; " when
// it syncs first.
class ProcessUtils {
public:
    virtual ~ProcessUtils() = default;

    // The id of the first process whose name contains name; 0 when none.
    static int getPidByName(const std::string& name, bool& found);
    static int getCurrentDir(std::string& out);
    static std::string getHostName();
    // system()'s result; 0 in a dry run.
    static int runCommand(const char* command);
    // What the command wrote to standard output; empty in a dry run.
    static std::string runAndRead(const char* command);
    // Runs argv[0] with the arguments, without a shell, and waits for it:
    // its exit status, -1 when it could not run. In a dry run the words are
    // journalled, joined by blanks, and 0 is returned.
    static int runArgv(const std::vector<std::string>& argv);
    // Starts argv[0] with the arguments, without a shell, and returns at
    // once: the child's pid, which the caller reaps; 0 in a dry run (the
    // words journalled as above), -1 when it could not start.
    static int spawnArgv(const std::vector<std::string>& argv);
    // 0 when a public web host name resolves, else the resolver's error.
    static int isHostResolvable();
    static bool isDnsReachable();
    // Dotted IPv4 text to a number, first part highest; 0 when malformed.
    static uint32_t parseIPv4(const std::string& text);
    static bool isPrivateAddress(const std::string& text);
    static void clearCache();
    // The file systems are always synced before the reboot.
    static void systemReboot(bool noSync);
    static int shutdown(bool noSync);
    // The program's total size in bytes; -1 on failure.
    static int getMemoryUsage();
};

#endif
