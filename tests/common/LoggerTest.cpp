/*
 * Exercises the logger from its switches down to the files it leaves on disk. The fixture rebuilds
 * the singleton and attaches a glog sink, so a test can set switches or load an INI file, log
 * through the macros or write, and then read the captured entries. The clean-up tests fill a
 * folder with numbered log names and check which ones survive init or a long run of messages. The
 * start-up tests run a separate probe program and look at its log folder and standard error.
 */
#include "common/Logger.h"
#include "common/LogText.h"
#include "support/TestRoot.h"

#include <glog/logging.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Owns copies of the file name and text, because the pointers glog passes to a sink are not meant
// to be kept after the call.
struct Captured {
    google::LogSeverity severity;
    std::string file;
    int line;
    std::string text;
};

class CaptureSink : public google::LogSink {
public:
    void send(google::LogSeverity severity, const char* fullFilename, const char*, int line,
        const google::LogMessageTime&, const char* message, size_t length) override
    {
        // The text is built from pointer and length, since glog does not end the message with a
        // zero byte at that point.
        entries.push_back({ severity, fullFilename, line, std::string(message, length) });
    }
    std::vector<Captured> entries;
};

// Each test gets a fresh singleton that writes to standard error, and a sink
// that records what reaches glog.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dropping any instance left by an earlier test makes the switches start from their
        // defaults.
        Logger::destroyInstance();
        logger = Logger::getInstance();
        google::AddLogSink(&sink);
    }
    void TearDown() override
    {
        // glog holds a bare pointer to the sink, so it has to be taken out before the fixture
        // member is destroyed.
        google::RemoveLogSink(&sink);
        Logger::destroyInstance();
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& e : sink.entries)
            out.push_back(e.text);
        return out;
    }
    Logger* logger = nullptr;
    CaptureSink sink;
};

using Texts = std::vector<std::string>;

} // namespace

TEST_F(LoggerTest, NothingIsWrittenUntilTheErrorSwitchIsOn)
{
    logger->init("test.log", true);
    // The main switch is not enough by itself. The error switch starts off and holds back
    // information lines as well as errors.
    logger->setEnabled(true);
    VESK_LOG_INFO("hidden\n");
    VESK_LOG_ERROR("hidden\n");
    EXPECT_TRUE(sink.entries.empty());

    logger->setTraceError(true);
    VESK_LOG_INFO("shown\n");
    EXPECT_EQ(texts(), Texts({ "shown" }));
}

TEST_F(LoggerTest, CallSiteDropsTheFinalLineFeedOnlyAndKeepsTheSource)
{
    logger->init("test.log", true);
    logger->enableAll();
    // The macro records its own source line, so the first call must stay directly below this
    // statement.
    int line = __LINE__ + 1;
    VESK_LOG_INFO("abc\n");
    VESK_LOG_INFO("value %d", 42);
    // This call and the next lose their single line feed and have nothing left, yet both still
    // arrive as empty entries.
    VESK_LOG_ERROR("\n");
    VESK_LOG_WARN("%s\n", "");
    VESK_LOG_INFO("onPropertyUpdateRESTfulProcessStarted");
    VESK_LOG_INFO("%s", "Email or password are empty");
    VESK_LOG_INFO("x");
    ASSERT_EQ(texts(),
        Texts({ "abc", "value 42", "", "", "onPropertyUpdateRESTfulProcessStarted",
            "Email or password are empty", "x" }));
    EXPECT_EQ(sink.entries[0].line, line);
    EXPECT_EQ(sink.entries[0].file, __FILE__);
    EXPECT_EQ(sink.entries[0].severity, google::GLOG_INFO);
    EXPECT_EQ(sink.entries[2].severity, google::GLOG_ERROR);
    EXPECT_EQ(sink.entries[3].severity, google::GLOG_WARNING);
}

TEST_F(LoggerTest, LevelsFollowTheirSwitches)
{
    logger->init("test.log", true);
    logger->enableAll();
    logger->setTraceWarn(false);
    logger->setTraceDebug(false);
    // Levels 0, 1 and 3 get through. Level 2 follows the warning switch, which is off, and 5 and
    // 99 produce nothing.
    for (unsigned level : { 0u, 1u, 2u, 3u, 5u, 99u })
        logger->write(level, "f.cpp", 1, ("level " + std::to_string(level)).c_str());
    // A null message is accepted and logged as an empty entry, the fourth in the expected list.
    logger->write(1, "f.cpp", 1, nullptr);
    EXPECT_EQ(texts(), Texts({ "level 0", "level 1", "level 3", "" }));

    // The main switch outranks the level: 3 was written a moment ago and is now held back.
    sink.entries.clear();
    logger->setEnabled(false);
    logger->write(3, "f.cpp", 1, "off");
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(LoggerTest, LoadConfigSetsTheSwitches)
{
    TestRoot root;
    struct {
        const char* content;
        bool enabled, info, debug, fatal, warn, error;
    } cases[] = {
        { "", true, true, true, false, true, true },
        { "[DEBUG]\n", true, true, true, false, true, true },
        { "[debug]\ntrace_warn = 0\nTRACE_INFO=0x0\n", true, false, true, false, false, true },
        { "[DEBUG]\nENABLE=0\nTRACE_ERROR=0\nTRACE_FATAL=2\nTRACE_DEBUG=0\n", false, true, false, true, true,
            false },
        { "[OTHER]\nTRACE_WARN=0\n", true, true, true, false, true, true },
    };
    // An absent key means on, except for fatal, which defaults to off. Section and key names fold
    // case, and a nonzero number such as 2 switches on. All cases share one logger, so they also
    // show that a load starts again from the defaults: the third case turns info off and the
    // fourth, which does not mention it, turns it back on.
    for (const auto& c : cases) {
        root.writeFile("/opt/vesk/config/t.log.ini", c.content);
        ASSERT_EQ(logger->loadConfig(root.path("/opt/vesk/config/t.log.ini")), 0) << c.content;
        EXPECT_EQ(logger->isEnabled(), c.enabled) << c.content;
        EXPECT_EQ(logger->isTraceInfo(), c.info) << c.content;
        EXPECT_EQ(logger->isTraceDebug(), c.debug) << c.content;
        EXPECT_EQ(logger->isTraceFatal(), c.fatal) << c.content;
        EXPECT_EQ(logger->isTraceWarn(), c.warn) << c.content;
        EXPECT_EQ(logger->isTraceError(), c.error) << c.content;
    }
}

TEST_F(LoggerTest, LoadConfigOfABadFileKeepsTheSwitches)
{
    TestRoot root;
    root.writeFile("/opt/vesk/config/bad.log.ini", "[DEBUG]\nTRACE_WARN=0\nnot a line\n");
    EXPECT_EQ(logger->loadConfig(root.path("/opt/vesk/config/missing.log.ini")), -1);
    EXPECT_EQ(logger->loadConfig(root.path("/opt/vesk/config/bad.log.ini")), -1);
    // These are the values of a fresh logger. A completed load would have turned enabled and error
    // on, because missing keys default to that.
    EXPECT_FALSE(logger->isEnabled());
    EXPECT_FALSE(logger->isTraceError());
    EXPECT_FALSE(logger->isTraceWarn());
    EXPECT_TRUE(logger->isTraceInfo());
}

TEST(LogText, OutsideTextCannotBreakTheLine)
{
    // Control bytes become visible escapes, so a line feed in outside text cannot begin a forged
    // log line. Line feed, carriage return and tab have short forms and the others get two hex
    // digits, while backslash, percent and UTF-8 bytes pass unchanged. The explicit length 8 in
    // the fourth case keeps the zero byte, where a plain literal would end after "a".
    const std::pair<std::string, std::string> cases[] = {
        { "admin", "admin" },
        { "x\nE1214 04:00:00 forged", "x\\nE1214 04:00:00 forged" },
        { "a\r\tb", "a\\r\\tb" },
        { std::string("a\0b\x1b[2J\x7f", 8), "a\\x00b\\x1b[2J\\x7f" },
        { "caf\xc3\xa9 \\ 100%", "caf\xc3\xa9 \\ 100%" },
    };
    for (const auto& [text, logged] : cases)
        EXPECT_EQ(LogText::escape(text), logged) << text;
}

TEST_F(LoggerTest, TraceErrorOffSilencesEveryCallSite)
{
    logger->init("test.log", true);
    logger->enableAll();
    // The warning and information switches are still on from enableAll, so the silence below comes
    // from this one switch.
    logger->setTraceError(false);
    VESK_LOG_INFO("a\n");
    VESK_LOG_WARN("b\n");
    VESK_LOG_ERROR("c\n");
    EXPECT_TRUE(sink.entries.empty());
}

namespace {

void makeFile(const fs::path& path, size_t size)
{
    // The stream is a temporary, so the file is flushed and closed when the statement ends and has
    // its full size before the logger looks at it.
    std::ofstream(path) << std::string(size, 'x');
}

// Sorted because directory_iterator promises no order. Links and folders are listed as well as
// files.
std::vector<std::string> namesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(LoggerTest, CleanupDeletesTheThreeOldestWhenTooManySmallFiles)
{
    TestRoot root;
    fs::path dir = root.path("/opt/vesk/log");
    fs::create_directories(dir);
    // Creation order and name order agree, so the three oldest of these seven are 01, 02 and 03.
    for (int i = 1; i <= 7; ++i)
        makeFile(dir / ("app.log.host.root.log.INFO.2026010" + std::to_string(i)), 100);
    // Not ours: other severities, other names, a link and a folder.
    makeFile(dir / "app.log.host.root.log.WARNING.20260101", 100);
    makeFile(dir / "other.log.host.root.log.INFO.20260101", 100);
    // The link has a matching name and points at the 01 file. That target is deleted while the
    // link itself stays, now leading nowhere, and still shows up in the listing.
    fs::create_symlink(dir / "app.log.host.root.log.INFO.20260101", dir / "app.log.INFO.0");
    fs::create_directory(dir / "app.log.INFO.dir");

    // The folder has to be set before init, because init runs the clean-up. The plain system path
    // is enough here: the files beneath the test root are the ones affected.
    logger->setLogDir("/opt/vesk/log");
    logger->init("app.log", true);

    EXPECT_EQ(namesIn(dir),
        Texts({ "app.log.INFO.0", "app.log.INFO.dir", "app.log.host.root.log.INFO.20260104",
            "app.log.host.root.log.INFO.20260105", "app.log.host.root.log.INFO.20260106",
            "app.log.host.root.log.INFO.20260107", "app.log.host.root.log.WARNING.20260101",
            "other.log.host.root.log.INFO.20260101" }));
}

TEST_F(LoggerTest, CleanupOfLargeFilesKeepsOne)
{
    TestRoot root;
    fs::path dir = root.path("/opt/vesk/log");
    fs::create_directories(dir);
    // Four files of 750 KiB make 3000 KiB for this severity, and the clean-up leaves just the
    // newest. The six small INFO files below all stay, since severities are judged apart and six
    // is still within the count limit. That gives 1 + 6 = 7 names.
    for (int i = 1; i <= 4; ++i)
        makeFile(dir / ("app.log.h.ERROR.0" + std::to_string(i)), 750 * 1024);
    for (int i = 1; i <= 6; ++i)
        makeFile(dir / ("app.log.h.INFO.0" + std::to_string(i)), 100);

    logger->setLogDir(dir.string());
    logger->init("app.log", true);
    // The second init keeps the first name and does not clean up again.
    logger->init("other.log", true);

    EXPECT_EQ(namesIn(dir).size(), 7u);
    EXPECT_TRUE(fs::exists(dir / "app.log.h.ERROR.04"));
    EXPECT_FALSE(fs::exists(dir / "app.log.h.ERROR.03"));
}

TEST_F(LoggerTest, SetEnabledBeforeInitUsesTheDefaultName)
{
    TestRoot root;
    fs::path dir = root.path("/opt/vesk/log");
    fs::create_directories(dir);
    for (int i = 1; i <= 7; ++i) {
        makeFile(dir / ("vesk.log.INFO." + std::to_string(i)), 10);
        makeFile(dir / ("later.log.INFO." + std::to_string(i)), 10);
    }
    // Switching on before init sets logging up under vesk.log and cleans up that name, so the init
    // below comes too late to change it. The vesk.log files drop from 7 to 4 and later.log keeps
    // its 7, which makes 11.
    logger->setEnabled(true);
    logger->init("later.log", false);
    EXPECT_EQ(namesIn(dir).size(), 11u);
    EXPECT_FALSE(fs::exists(dir / "vesk.log.INFO.1"));
    EXPECT_TRUE(fs::exists(dir / "later.log.INFO.1"));
}

TEST_F(LoggerTest, EveryTenThousandAndFirstMessageRunsTheCleanup)
{
    TestRoot root;
    fs::path dir = root.path("/opt/vesk/log");
    fs::create_directories(dir);
    logger->setLogDir(dir.string());
    logger->init("count.log", false);
    logger->enableAll();
    // Adding 10 keeps the numbers at two digits, so name order follows number order: 1 to 7 become
    // 11 to 17.
    auto addOldFiles = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            makeFile(dir / ("count.log.0.INFO." + std::to_string(10 + i)), 10);
    };
    // The counter is shared by the whole process: first run up to a clean-up.
    addOldFiles(1, 7);
    // The counter outlives the logger instance, so its value here depends on the tests run before.
    // Writing until file 11 disappears lines the test up just after a clean-up, and the bound ends
    // the loop if none ever comes.
    int written = 0;
    while (fs::exists(dir / "count.log.0.INFO.11") && written <= 10001) {
        logger->write(1, "f.cpp", 1, "m");
        ++written;
    }
    ASSERT_FALSE(fs::exists(dir / "count.log.0.INFO.11"));

    // Files 14 to 17 are left, and adding 18 to 20 brings the count back to seven, enough for the
    // next clean-up to delete three.
    addOldFiles(8, 10);
    for (int i = 0; i < 10000; ++i)
        logger->write(1, "f.cpp", 1, "m");
    // Suppressed messages do not count.
    logger->setTraceWarn(false);
    // If this suppressed warning were counted, it would be message 10001 and file 14 would already
    // be gone at the next check.
    logger->write(2, "f.cpp", 1, "m");
    EXPECT_TRUE(fs::exists(dir / "count.log.0.INFO.14"));
    // This is the counted message 10001. It triggers the clean-up, which removes 14, 15 and 16.
    logger->write(1, "f.cpp", 1, "m");
    EXPECT_FALSE(fs::exists(dir / "count.log.0.INFO.14"));
    EXPECT_FALSE(fs::exists(dir / "count.log.0.INFO.16"));
    EXPECT_TRUE(fs::exists(dir / "count.log.0.INFO.17"));
}

// The start-up sequence of the daemons, in a program of its own.
namespace {

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the probe in a process of its own, because logger and glog state is shared by a whole
// process, and returns what it wrote to standard error. A nonzero exit marks the test as failed,
// but the text is still returned for the later checks.
std::string runProbe(const TestRoot& root, const std::string& args)
{
    std::string err = root.dir() + "/probe.err";
    std::string command = std::string(VESK_LOG_PROBE) + " " + args + " 2>" + err;
    EXPECT_EQ(std::system(command.c_str()), 0);
    return readText(err);
}

// Joins the contents of the files whose name contains the tag, in no fixed order, so callers
// should search for single lines. A missing folder gives an empty string.
std::string logFilesText(const fs::path& dir, const std::string& tag)
{
    std::string all;
    if (!fs::is_directory(dir))
        return all;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().filename().string().find(tag) != std::string::npos)
            all += readText(entry.path());
    return all;
}

} // namespace

TEST(LoggerStartUp, WithItsIniFileAProgramLogsIntoTheLogFolder)
{
    TestRoot root;
    // Turning warnings off makes a loaded file recognisable, since the probe's warning line does
    // appear when there is no INI file.
    root.writeFile("/opt/vesk/config/veskProbe.log.ini", "[DEBUG]\nTRACE_WARN=0\n");
    runProbe(root, "veskProbe");

    fs::path dir = root.path("/opt/vesk/log");
    std::string info = logFilesText(dir, "veskProbe.log");
    EXPECT_NE(info.find("probe information 1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("probe error 3\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("probe warning"), std::string::npos) << info;
    EXPECT_NE(logFilesText(dir, ".INFO.").find("probe information 1"), std::string::npos);
    EXPECT_NE(logFilesText(dir, ".ERROR.").find("probe error 3"), std::string::npos);
}

TEST(LoggerStartUp, WithoutItsIniFileAProgramLogsToStandardError)
{
    TestRoot root;
    // The folder must exist for is_empty to work, and being created in advance it shows that the
    // program really wrote nothing there.
    fs::create_directories(root.path("/opt/vesk/log"));
    std::string err = runProbe(root, "veskProbe");
    EXPECT_NE(err.find("probe information 1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("probe warning 2\n"), std::string::npos) << err;
    EXPECT_NE(err.find("probe error 3\n"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(root.path("/opt/vesk/log")));
}

TEST(LoggerStartUp, TheLogsOptionSendsTheConfiguredLinesToStandardError)
{
    TestRoot root;
    root.writeFile("/opt/vesk/config/veskProbe.log.ini", "[DEBUG]\nTRACE_WARN=0\n");
    fs::create_directories(root.path("/opt/vesk/log"));
    // The extra argument changes where the lines go, not which ones are written: the INI file
    // still holds back the warning.
    std::string err = runProbe(root, "veskProbe stderr");
    EXPECT_NE(err.find("probe information 1\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("probe warning"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(root.path("/opt/vesk/log")));
}
