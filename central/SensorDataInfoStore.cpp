/*
 * Stores sensor and converter settings as items, signalling some of the changes, and loads
 * recorded readings from monthly CSV files. A reading request becomes a list of month keys,
 * collectDirectory picks the files whose names hold one of them, and parseCsvLine splits their
 * lines into cells that callbacks gather into elements. Month keys and day filters use the local
 * time of the process. The last written direction and voltage are kept in the object to detect
 * changes.
 */
#include "central/SensorDataInfoStore.h"

#include <cctype>
#include <ctime>
#include <functional>

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "common/FileUtils.h"
#include "common/GeneralUtils.h"
#include "common/TimeUtils.h"
#include "common/VeskEnvironment.h"

namespace {
using Datum = JsonHttpdDataCollectSensors::Datum;
using LineVisitor = std::function<void(const std::string& firstCell, const std::vector<std::string>& names,
    const std::vector<std::string>& values)>;

// Bounds the list built by listMonthFiles, and thereby its loop, to three years of months.
const size_t kMaxMonths = 36;

bool localDate(int64_t epoch, struct tm& out)
{
    time_t t = static_cast<time_t>(epoch);
    return localtime_r(&t, &out) != nullptr;
}

// Reads every file of the folder whose name holds one of the month keys and
// hands its parsed lines to the visitor; startFile is called before the lines
// of each file with its sensor name.
void collectDirectory(const std::string& folder, const std::vector<std::string>& keys,
    const std::function<void(const std::string& name)>& startFile, const LineVisitor& visitLine,
    const std::function<void()>& endFile)
{
    std::vector<std::string> entries;
    FileUtils::listEntries(folder.c_str(), entries);
    for (const std::string& entry : entries) {
        std::string text;
        std::string name;
        for (const std::string& key : keys) {
            // A file is matched by finding the key anywhere in its name. For "2024_05_kitchen.csv"
            // and key "2024_05", the name starts after 7 key characters and one separator, and
            // cutting at ".csv" leaves "kitchen".
            size_t at = entry.find(key);
            if (at == std::string::npos)
                continue;
            // Folder and entry are joined as they are, so the folder must already end with a path
            // separator.
            FileUtils::readToString((folder + entry).c_str(), text);
            // The length test keeps substr within the entry: one that ends right after the key
            // gets no name and is skipped below.
            if (name.empty() && at + key.size() + 1 <= entry.size()) {
                name = entry.substr(at + key.size() + 1);
                size_t csv = name.find(".csv");
                if (csv != std::string::npos)
                    name.erase(csv);
            }
        }
        // Skipping before startFile keeps startFile and endFile in pairs. A file holding just a
        // header still triggers both, without a visited line between them.
        if (text.empty() || name.empty())
            continue;

        startFile(name);
        std::vector<std::string> lines;
        GeneralUtils::split(text, "\n", lines);
        std::string header;
        for (const std::string& line : lines) {
            if (line.empty())
                continue;
            // The first non-empty line is the header that the later lines are matched against.
            if (header.empty()) {
                header = line;
                continue;
            }
            std::string firstCell;
            std::vector<std::string> names;
            std::vector<std::string> values;
            // A line whose cell count differs from the header's, such as a half-written one, is
            // dropped without an error.
            if (SensorDataInfoStore::parseCsvLine(header, line, firstCell, names, values))
                visitLine(firstCell, names, values);
        }
        endFile();
    }
}

// The time stays text as read from the file. names and values have equal length, as parseCsvLine
// ensures, so desc[i] belongs to value[i].
Datum makeDatum(const std::string& firstCell, const std::vector<std::string>& names,
    const std::vector<std::string>& values)
{
    Datum datum;
    datum.epochTime = firstCell;
    datum.desc = names;
    datum.value = values;
    return datum;
}
} // namespace

int64_t nowEpochSeconds()
{
    return static_cast<int64_t>(time(nullptr));
}

int64_t nowLocalEpochSeconds()
{
    return nowEpochSeconds();
}

SensorDataInfoStore::SensorDataInfoStore(DbusManagerClient* client)
    : _pClient(client)
{
}

SensorDataInfoStore::~SensorDataInfoStore() = default;

// The result is what TimeUtils computes from the offset, not the offset itself. offset starts at 0
// because getUtcOffset can leave it untouched, for example when the stored zone is unknown to the
// table.
int SensorDataInfoStore::getUtcOffsetOfDevice()
{
    int offset = 0;
    _pClient->getRestfulInfoStore()->getUtcOffset(offset);
    return TimeUtils::utcSecondsWithOffset(offset);
}

int SensorDataInfoStore::setPcf8591Direction(bool flag)
{
    int result = _pClient->setBool(620, "PCF8591_Direction", flag);
    // The item is written on each call, but the signal goes out only when the flag differs from
    // this object's copy. Writing first lets a listener that reads item 620 on the signal find the
    // new value.
    if (flag != _pcf8591Direction) {
        _pcf8591Direction = flag;
        _pClient->signalSensorPCF8591Changed();
    }
    return result;
}

int SensorDataInfoStore::getPcf8591Direction(bool& out)
{
    return _pClient->getBool(620, "PCF8591_Direction", out, true);
}

int SensorDataInfoStore::setPcf8591Volt(double volts)
{
    return _pClient->setDouble(621, "PCF8591_Volt", volts);
}
int SensorDataInfoStore::getPcf8591Volt(double& out)
{
    return _pClient->getDouble(621, "PCF8591_Volt", out, 0.0);
}

int SensorDataInfoStore::setMcp4725Volt(double volts)
{
    // An unchanged voltage skips the write as well as the signal and returns 0. The comparison is
    // with the copy in this object, not with item 624.
    if (volts == _mcp4725Volt)
        return 0;
    _mcp4725Volt = volts;
    int result = _pClient->setDouble(624, "MCP4725_Volt", volts);
    _pClient->signalSensorMCP4725Changed();
    return result;
}

int SensorDataInfoStore::getMcp4725Volt(double& out)
{
    return _pClient->getDouble(624, "MCP4725_Volt", out, 0.0);
}

// The signal follows each write, even of the same text. Ports A and B share it and it names no
// port, so a listener has to read items 625 and 626 to learn which changed.
int SensorDataInfoStore::setMcp23017PortA(const std::string& text)
{
    int result = _pClient->setItem(625, "MCP23017_PortA", text);
    _pClient->signalSensorMCP23017Changed();
    return result;
}

int SensorDataInfoStore::getMcp23017PortA(std::string& text)
{
    std::string key;
    return _pClient->getItem(625, key, text);
}

int SensorDataInfoStore::setMcp23017PortB(const std::string& text)
{
    int result = _pClient->setItem(626, "MCP23017_PortB", text);
    _pClient->signalSensorMCP23017Changed();
    return result;
}

int SensorDataInfoStore::getMcp23017PortB(std::string& text)
{
    std::string key;
    return _pClient->getItem(626, key, text);
}

// Accepts "2024_05" but not "2024-05", "2024_5" or "2024_13". nextMonthKey relies on this check,
// since std::stoi throws on text without a number.
bool SensorDataInfoStore::isMonthKey(const std::string& key)
{
    if (key.size() != 7 || key[4] != '_')
        return false;
    for (size_t i : { 0, 1, 2, 3, 5, 6 }) {
        // The cast is needed because isdigit is undefined for negative char values.
        if (!isdigit(static_cast<unsigned char>(key[i])))
            return false;
    }
    int month = (key[5] - '0') * 10 + (key[6] - '0');
    return month >= 1 && month <= 12;
}

std::string SensorDataInfoStore::currentMonthKey()
{
    struct tm now = {};
    localDate(nowEpochSeconds(), now);
    char key[32];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 become "2024_05".
    snprintf(key, sizeof key, "%04d_%02d", now.tm_year + 1900, now.tm_mon + 1);
    return key;
}

// "2024_12" leads to "2025_01" and "2024_05" to "2024_06". A malformed key gives an empty string.
std::string SensorDataInfoStore::nextMonthKey(const std::string& key)
{
    if (!isMonthKey(key))
        return "";
    int year = std::stoi(key.substr(0, 4));
    int month = std::stoi(key.substr(5, 2));
    if (month >= 12) {
        ++year;
        month = 1;
    } else {
        ++month;
    }
    char next[32];
    snprintf(next, sizeof next, "%d_%02d", year, month);
    return next;
}

int SensorDataInfoStore::listMonthFiles(
    const std::string& from, const std::string& to, std::vector<std::string>& keys)
{
    keys.clear();
    if (!isMonthKey(from) || !isMonthKey(to))
        return -1;
    std::string key = from;
    // Both ends are included: "2024_11" to "2025_01" gives three keys. If to lies before from, it
    // is never met and the cap ends the loop; a longer range is cut to its first 36 months, still
    // with result 0.
    while (keys.size() < kMaxMonths) {
        keys.push_back(key);
        if (key == to)
            break;
        key = nextMonthKey(key);
    }
    return 0;
}

bool SensorDataInfoStore::parseCsvLine(const std::string& header, const std::string& line,
    std::string& firstCell, std::vector<std::string>& names, std::vector<std::string>& values)
{
    firstCell.clear();
    names.clear();
    values.clear();
    std::vector<std::string> headerCells;
    std::vector<std::string> lineCells;
    GeneralUtils::split(header, ",", headerCells);
    GeneralUtils::split(line, ",", lineCells);
    // Equal, non-zero counts make it valid to take cell 0 and to start at begin() + 1 in both
    // lists. Header "time,temp,hum" with line "100,21,40" gives firstCell "100", names temp and
    // hum, and values 21 and 40.
    if (headerCells.size() != lineCells.size() || lineCells.empty())
        return false;
    firstCell = lineCells[0];
    names.assign(headerCells.begin() + 1, headerCells.end());
    values.assign(lineCells.begin() + 1, lineCells.end());
    return true;
}

// Order counts as well as content. readSensorCsv uses it to compare two rows of values, not
// headers.
bool SensorDataInfoStore::sameCsvHeader(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    return a == b;
}

int SensorDataInfoStore::readEnergyCsv(
    const std::string& from, const std::string& to, std::vector<Element>& elements)
{
    std::vector<std::string> keys;
    if (listMonthFiles(from, to, keys) != 0)
        return -1;
    // One element collects the rows of all matching files, so sensorName ends up as that of the
    // last file read. It is appended to elements, whose earlier content stays.
    Element element;
    bool hadData = false;
    collectDirectory(
        VeskEnvironment::path(getEnergyDirectory()), keys,
        [&](const std::string& name) {
            element.sensorName = name;
            hadData = true;
        },
        [&](const std::string& firstCell, const std::vector<std::string>& names,
            const std::vector<std::string>& values) {
            element.data.push_back(makeDatum(firstCell, names, values));
        },
        [] {});
    if (hadData)
        elements.push_back(element);
    return 0;
}

int SensorDataInfoStore::readSensorCsv(
    const std::string& from, const std::string& to, std::vector<Element>& elements, int mode)
{
    std::vector<std::string> keys;
    if (listMonthFiles(from, to, keys) != 0)
        return -1;

    const int64_t now = nowEpochSeconds();
    struct tm today = {};
    localDate(now, today);

    Element element;
    int previousDay = -1;
    std::vector<std::string> remembered;
    collectDirectory(
        VeskEnvironment::path(getCollectDirectory()), keys,
        [&](const std::string& name) {
            // The element is shared by the callbacks, so it is reset for each file; otherwise one
            // sensor's rows would run into the next. The day starts at -1, which no tm_mday
            // equals.
            element = Element();
            element.sensorName = name;
            previousDay = -1;
            remembered.clear();
        },
        [&](const std::string& firstCell, const std::vector<std::string>& names,
            const std::vector<std::string>& values) {
            int64_t epoch = 0;
            GeneralUtils::stringToInt64(firstCell, epoch);
            struct tm date = {};
            localDate(epoch, date);

            // Repeated readings of one day are dropped.
            if (date.tm_mday == previousDay) {
                if (sameCsvHeader(values, remembered))
                    return;
                remembered = values;
            } else {
                remembered.clear();
            }
            previousDay = date.tm_mday;

            bool keep = true;
            // Modes 0 and 1 compare only the day of the month: on the 15th they keep rows of the
            // 15th and the 14th. Mode 3 keeps rows of today's weekday, whichever week they are
            // from. Modes outside 0 to 4 keep the row.
            switch (mode) {
            case 0:
                keep = date.tm_mday == today.tm_mday;
                break;
            case 1:
                keep = date.tm_mday + 1 == today.tm_mday;
                break;
            case 2:
                // 86399 is one day less a second, so rows up to 86399 s old pass. Mode 4 does the
                // same with 604799, seven days less a second.
                keep = epoch + 86399 >= now;
                break;
            case 3:
                keep = date.tm_wday == today.tm_wday;
                break;
            case 4:
                keep = epoch + 604799 >= now;
                break;
            default:
                break;
            }
            if (keep)
                element.data.push_back(makeDatum(firstCell, names, values));
        },
        [&] { elements.push_back(element); });
    return 0;
}

// Passing the current month as both ends limits the search to that month's files, which the
// day-of-month tests of modes 0 and 1 depend on.
int SensorDataInfoStore::getCollectedSensorData(int mode, std::vector<Element>& elements)
{
    const std::string month = currentMonthKey();
    return readSensorCsv(month, month, elements, mode);
}
