#ifndef VESK_COMMON_LOGGER_H
#define VESK_COMMON_LOGGER_H

#include <atomic>
#include <string>

// The process-wide logger over glog. Levels: 0 and 1 information, 2 warning,
// 3 error, 4 fatal. Log through the VESK_LOG_* macros below.
class Logger {
public:
    static Logger* getInstance();
    static void destroyInstance();

    // Start-up of a program's logging: from "/opt/vesk/config/<program>.log.ini"
    // into "/opt/vesk/log/" when that file exists, else everything to standard
    // error.
    static void setupProgramLogging(const std::string& programName, bool toStandardError);

    void init(const char* logName, bool toStandardError);
    void setLogDir(const std::string& dir);
    // 0, or -1 when the file does not parse (the switches are kept).
    int loadConfig(const std::string& path);

    void setEnabled(bool on);
    void enableAll();
    void setTraceInfo(bool on);
    void setTraceDebug(bool on);
    void setTraceFatal(bool on);
    void setTraceWarn(bool on);
    void setTraceError(bool on);
    bool isEnabled() const;
    bool isTraceInfo() const;
    bool isTraceDebug() const;
    bool isTraceFatal() const;
    bool isTraceWarn() const;
    bool isTraceError() const;

    void write(unsigned level, const char* file, int line, const char* message);
    // Writes what glog and the C streams hold back to their files.
    static void flush();

    void cleanupLogs();
    void removeOldLogs(const std::string& tag);

    // The call-site rule: formats the text and writes it without its final
    // "\n" (a text without one is written whole). Use the macros.
    static void writeFormatted(unsigned level, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

private:
    Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    static std::atomic<Logger*> m_pSignleton;

    std::atomic<bool> _enabled { false };
    std::atomic<bool> _traceInfo { true };
    std::atomic<bool> _traceDebug { true };
    std::atomic<bool> _traceFatal { false };
    std::atomic<bool> _traceWarn { false };
    std::atomic<bool> _traceError { false };
    int _maxLogSize = 1;
    bool _initialised = false;
    std::string _logName;
    std::string _logDir = "/opt/vesk/log";
};

#define VESK_LOG_AT(level, ...)                                                                              \
    do {                                                                                                     \
        Logger* veskLogger_ = Logger::getInstance();                                                         \
        if (veskLogger_->isEnabled() && veskLogger_->isTraceError())                                         \
            Logger::writeFormatted((level), __FILE__, __LINE__, __VA_ARGS__);                                \
    } while (0)

#define VESK_LOG_INFO(...) VESK_LOG_AT(1, __VA_ARGS__)
#define VESK_LOG_WARN(...) VESK_LOG_AT(2, __VA_ARGS__)
#define VESK_LOG_ERROR(...) VESK_LOG_AT(3, __VA_ARGS__)

#endif
