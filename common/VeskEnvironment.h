#ifndef VESK_COMMON_VESKENVIRONMENT_H
#define VESK_COMMON_VESKENVIRONMENT_H

#include <string>

// The settings through which the hub is redirected away from the real board:
//   VESK_ROOT        folder prefixed to every absolute system path
//   VESK_DRY_RUN     journal file: system actions are recorded, not carried out
//   VESK_TIME_SCALE  factor on the program's own sleeps and waits
//   VESK_HTTP_PORT, VESK_HTTPS_PORT  the web server's ports
//   VESK_HTTP_ADDRESS  the IPv4 address the web server listens on
class VeskEnvironment {
public:
    virtual ~VeskEnvironment() = default;

    // The VESK_ROOT folder without a trailing "/", empty on the board.
    static std::string root();

    // Maps an absolute path of the board ("/opt/vesk/…", "/dev/…", "/proc/…",
    // "/sys/…", "/etc/…", "/var/…") under VESK_ROOT. Relative paths and
    // "/proc/self…" are returned unchanged.
    static std::string path(const std::string& boardPath);

    // True when VESK_DRY_RUN is set.
    static bool isDryRun();

    // Every shell command, reboot, power-off, cache drop and time-zone change
    // passes here first. In a dry run the action is appended as one line to
    // the journal and true is returned: the caller must not carry it out.
    // Otherwise returns false and the caller goes ahead.
    static bool journal(const std::string& action);

    // VESK_TIME_SCALE, 1 when unset or not a positive number.
    static double timeScale();

    // A duration of the program's own, scaled by VESK_TIME_SCALE.
    static long scaledMillis(long millis);
    static long scaledMicros(long micros);

    // Sleeps the given milliseconds times VESK_TIME_SCALE.
    static void sleepMillis(long millis);

    static int httpPort();
    static int httpsPort();
    // VESK_HTTP_ADDRESS as set; empty (every interface) when unset.
    static std::string httpAddress();
};

#endif
