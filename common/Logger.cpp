/*
 * Sends the program's messages to glog, filtered by one main switch and a switch per kind of
 * message. writeFormatted builds the text and passes it to write, which checks the switches under
 * gLoggerLock and emits the line. The same lock guards creating and destroying the single
 * instance. Once in a while write also deletes old log files of this program. The folder has to be
 * set before init, which uses it for the first cleanup and for glog's own settings.
 */
#include "common/Logger.h"

#include "common/FileUtils.h"
#include "common/INIParser.h"
#include "common/VeskEnvironment.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::mutex gLoggerLock;
// Guarded by gLoggerLock, which write holds while it counts.
int gWrittenCount = 0;
// glog keeps a pointer to the name it was initialised with.
std::string gGlogName;

constexpr int kCleanupEvery = 10000;
constexpr long kLogBytesBound = 2097281;

} // namespace

std::atomic<Logger*> Logger::m_pSignleton { nullptr };

Logger::Logger() = default;

Logger* Logger::getInstance()
{
    Logger* logger = m_pSignleton.load();
    if (logger)
        return logger;
    std::lock_guard<std::mutex> guard(gLoggerLock);
    // Read again under the lock: another thread may have created the instance between the first
    // look and here, and a second one would replace it.
    logger = m_pSignleton.load();
    if (!logger) {
        logger = new Logger();
        m_pSignleton.store(logger);
    }
    return logger;
}

// Pointers from earlier getInstance calls are invalid afterwards; the next call creates a fresh
// logger with default switches.
void Logger::destroyInstance()
{
    std::lock_guard<std::mutex> guard(gLoggerLock);
    Logger* logger = m_pSignleton.load();
    if (!logger)
        return;
    // glog insists on being initialised before it is shut down.
    if (logger->_initialised)
        google::ShutdownGoogleLogging();
    delete logger;
    m_pSignleton.store(nullptr);
}

void Logger::setupProgramLogging(const std::string& programName, bool toStandardError)
{
    Logger* logger = getInstance();
    std::string logName = programName + ".log";
    std::string iniPath = VeskEnvironment::path("/opt/vesk/config/" + programName + ".log.ini");
    if (FileUtils::exists(iniPath.c_str())) {
        std::string logDir = VeskEnvironment::path("/opt/vesk/log/");
        // glog drops every file line when the folder is missing.
        FileUtils::createDirectories(logDir.c_str());
        logger->setLogDir(logDir);
        // init comes before loadConfig because setEnabled(true) on a logger without a name would
        // start it as "vesk.log" on standard error.
        logger->init(logName.c_str(), toStandardError);
        logger->loadConfig(iniPath);
    } else {
        logger->init(logName.c_str(), true);
        logger->setEnabled(true);
        logger->enableAll();
    }
}

void Logger::init(const char* logName, bool toStandardError)
{
    std::string name = logName ? logName : "";
    // The first name given stays for the life of the instance; cleanup matches files by it, so it
    // is set before cleanupLogs runs.
    if (_logName.empty()) {
        _logName = name;
        cleanupLogs();
    }
    // glog aborts the process when it is initialised twice, so later calls only change the flags
    // below.
    if (!_initialised) {
        gGlogName = name;
        google::InitGoogleLogging(gGlogName.c_str());
        _initialised = true;
    }
    if (toStandardError) {
        FLAGS_logtostderr = true;
        return;
    }
    FLAGS_logtostderr = false;
    FLAGS_logbufsecs = 5;
    FLAGS_max_log_size = _maxLogSize;
    FLAGS_log_dir = VeskEnvironment::path(_logDir);
}

void Logger::setLogDir(const std::string& dir)
{
    _logDir = dir;
}

// A missing entry falls back to on, except TRACE_FATAL, which falls back to off. The values are
// numbers: 0 is off, others are on.
int Logger::loadConfig(const std::string& path)
{
    INIParser parser(path);
    if (parser.ParseError() != 0)
        return -1;
    setEnabled(parser.GetInteger("DEBUG", "ENABLE", 1) != 0);
    setTraceInfo(parser.GetInteger("DEBUG", "TRACE_INFO", 1) != 0);
    setTraceDebug(parser.GetInteger("DEBUG", "TRACE_DEBUG", 1) != 0);
    setTraceFatal(parser.GetInteger("DEBUG", "TRACE_FATAL", 0) != 0);
    setTraceError(parser.GetInteger("DEBUG", "TRACE_ERROR", 1) != 0);
    setTraceWarn(parser.GetInteger("DEBUG", "TRACE_WARN", 1) != 0);
    return 0;
}

void Logger::setEnabled(bool on)
{
    _enabled.store(on);
    if (on && _logName.empty())
        init("vesk.log", true);
}

void Logger::enableAll()
{
    setEnabled(true);
    setTraceInfo(true);
    setTraceDebug(true);
    setTraceFatal(true);
    setTraceWarn(true);
    setTraceError(true);
}

void Logger::setTraceInfo(bool on)
{
    _traceInfo.store(on);
}
void Logger::setTraceDebug(bool on)
{
    _traceDebug.store(on);
}
void Logger::setTraceFatal(bool on)
{
    _traceFatal.store(on);
}
void Logger::setTraceWarn(bool on)
{
    _traceWarn.store(on);
}
void Logger::setTraceError(bool on)
{
    _traceError.store(on);
}
bool Logger::isEnabled() const
{
    return _enabled.load();
}
bool Logger::isTraceInfo() const
{
    return _traceInfo.load();
}
bool Logger::isTraceDebug() const
{
    return _traceDebug.load();
}
bool Logger::isTraceFatal() const
{
    return _traceFatal.load();
}
bool Logger::isTraceWarn() const
{
    return _traceWarn.load();
}
bool Logger::isTraceError() const
{
    return _traceError.load();
}

// The lock is held to the end, cleanup included, and std::mutex is not recursive: code called from
// here must not log through this class or it would block itself.
void Logger::write(unsigned level, const char* file, int line, const char* message)
{
    std::lock_guard<std::mutex> guard(gLoggerLock);
    if (!_enabled.load())
        return;
    google::LogSeverity severity;
    bool on;
    switch (level) {
    case 0:
    case 1:
        severity = google::GLOG_INFO;
        on = _traceInfo.load();
        break;
    case 2:
        severity = google::GLOG_WARNING;
        on = _traceWarn.load();
        break;
    case 3:
        severity = google::GLOG_ERROR;
        on = _traceError.load();
        break;
    case 4:
        // glog ends the process after writing a fatal line, so with this switch on the call does
        // not return.
        severity = google::GLOG_FATAL;
        on = _traceFatal.load();
        break;
    default:
        return; // no such level
    }
    if (!on)
        return;
    {
        // glog emits the line when entry is destroyed; the inner block makes that happen before
        // the cleanup below.
        google::LogMessage entry(file ? file : "", line, severity);
        if (message)
            entry.stream() << message;
    }
    if (gWrittenCount + 1 > kCleanupEvery) {
        gWrittenCount = 0;
        cleanupLogs();
    } else {
        ++gWrittenCount;
    }
}

void Logger::flush()
{
    // Flushing from INFO upwards covers the higher severities too; fflush with a null pointer
    // flushes the open C output streams.
    google::FlushLogFiles(google::GLOG_INFO);
    std::fflush(nullptr);
}

void Logger::cleanupLogs()
{
    removeOldLogs(".INFO.");
    removeOldLogs(".ERROR.");
    removeOldLogs(".WARNING.");
}

// Works on one severity at a time, so each has its own limit. Seven small files exceed the limit
// of 6 and leave four; four files of 2097281 bytes or more together exceed the limit of 3 and
// leave one.
void Logger::removeOldLogs(const std::string& tag)
{
    std::string dir = VeskEnvironment::path(_logDir);
    std::vector<std::string> names;
    if (FileUtils::listEntries(dir.c_str(), names) == 0)
        return;
    std::vector<std::string> kept;
    long total = 0;
    for (const std::string& name : names) {
        // The tag's closing dot leaves out glog's link to the current file, whose name ends in the
        // severity.
        if (name.find(_logName) == std::string::npos || name.find(tag) == std::string::npos)
            continue;
        std::string path = dir + "/" + name;
        total += FileUtils::getFileSize(path.c_str());
        kept.push_back(path);
    }
    // glog puts date and time behind the severity, so among names with the same beginning the
    // oldest sort first.
    std::sort(kept.begin(), kept.end());
    size_t limit = total < kLogBytesBound ? 6 : 3;
    if (kept.size() <= limit)
        return;
    // Both limits are at least 3, so more than three paths exist here.
    for (size_t i = 0; i < 3; ++i)
        FileUtils::removeFile(kept[i].c_str());
}

// Formats twice: the first pass only measures, the second fills a buffer of exactly that size plus
// the closing NUL. "hi\n" measures 3, takes 4 bytes and loses its line feed at index 2. A format
// error or a failed allocation drops the message.
void Logger::writeFormatted(unsigned level, const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // A va_list is used up by one pass, so measuring works on a copy.
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return;
    }
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!buffer) {
        va_end(args);
        return;
    }
    std::vsnprintf(buffer, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    // The message texts end in a line feed, which the log line does not take;
    // a text without one is written whole.
    if (length > 0 && buffer[length - 1] == '\n')
        buffer[length - 1] = '\0';
    getInstance()->write(level, file, line, buffer);
    std::free(buffer);
}
