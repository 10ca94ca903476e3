/*
 * Covers reading collected sensor and energy measurements from monthly CSV files, along with the
 * settings of a few chips and the clock helpers. The first tests check the static pieces, month
 * keys and line parsing, that the file readers build on. The reader tests then write files under a
 * temporary root and compare the elements obtained for a range of months or a mode. The chip tests
 * use a fake client and look at its items, calls and signals, since a setter may store a value,
 * raise a signal, or do only one of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "central/SensorDataInfoStore.h"
#include "support/FakeManagerClient.h"
#include "support/ScopedTz.h"
#include "support/TestRoot.h"

namespace {

using Element = SensorDataInfoStore::Element;

// Reduces an element to the times of its lines, in their order, which is enough to tell which
// lines were kept.
std::vector<std::string> epochsOf(const Element& element)
{
    std::vector<std::string> epochs;
    for (const auto& datum : element.data)
        epochs.push_back(datum.epochTime);
    return epochs;
}

TEST(MonthKeys, NextMonth)
{
    struct Case {
        const char* key;
        const char* next;
    };
    // A key is four digits, an underscore and a month from 01 to 12. December carries into the
    // next year, and the zero padding is kept, as in "0999_12" to "1000_01". Anything else gives
    // an empty text, including keys that look like paths.
    const std::vector<Case> cases = {
        { "2023_12", "2024_01" },
        { "2024_09", "2024_10" },
        { "2024_01", "2024_02" },
        { "0999_12", "1000_01" },
        { "2024-01", "" },
        { "24_01", "" },
        { "2024_1", "" },
        { "2024_011", "" },
        { "2024_13", "" },
        { "2024_00", "" },
        { "abcd_ef", "" },
        { "../../x", "" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.next, SensorDataInfoStore::nextMonthKey(c.key)) << c.key;
}

TEST(MonthKeys, ListOfMonths)
{
    std::vector<std::string> keys;
    EXPECT_EQ(0, SensorDataInfoStore::listMonthFiles("2023_11", "2024_02", keys));
    // Both ends belong to the list, and it runs on across the turn of the year.
    EXPECT_EQ((std::vector<std::string> { "2023_11", "2023_12", "2024_01", "2024_02" }), keys);

    EXPECT_EQ(0, SensorDataInfoStore::listMonthFiles("2024_05", "2024_05", keys));
    EXPECT_EQ((std::vector<std::string> { "2024_05" }), keys);

    // A "to" before "from" is never reached: 36 months.
    EXPECT_EQ(0, SensorDataInfoStore::listMonthFiles("2024_05", "2024_01", keys));
    // The list is capped at 36 entries, which ends a walk that would otherwise never meet its
    // goal. Counting 2024_05 as the first, the last one is 2027_04.
    ASSERT_EQ(36u, keys.size());
    EXPECT_EQ("2024_05", keys.front());
    EXPECT_EQ("2027_04", keys.back());

    for (const char* bad : { "2024_5", "", "2024_13", "x" }) {
        // Refilled for each bad key, so the check for emptiness proves that a refused call clears
        // old results.
        keys = { "stale" };
        EXPECT_EQ(-1, SensorDataInfoStore::listMonthFiles(bad, "2024_01", keys)) << bad;
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(-1, SensorDataInfoStore::listMonthFiles("2024_01", bad, keys)) << bad;
    }

    const std::string current = SensorDataInfoStore::currentMonthKey();
    // The exact month depends on the day of the run, so only the format is checked.
    EXPECT_TRUE(SensorDataInfoStore::isMonthKey(current)) << current;
}

TEST(CsvLines, ParseAgainstTheHeader)
{
    struct Case {
        const char* header;
        const char* line;
        bool ok;
        const char* first;
        std::vector<std::string> names;
        std::vector<std::string> values;
    };
    // A line needs as many fields as the header; one less or one more is refused with all outputs
    // empty. The content is not examined, so "x,," passes with two empty values, and a header with
    // a single column yields a time without values.
    const std::vector<Case> cases = {
        { "Epoch,a,b", "86400,1.5,2", true, "86400", { "a", "b" }, { "1.5", "2" } },
        { "Epoch,a,b", "86400,1.5", false, "", {}, {} },
        { "Epoch,a,b", "86400,1.5,2,3", false, "", {}, {} },
        { "Epoch,a,b", "x,,", true, "x", { "a", "b" }, { "", "" } },
        { "Epoch", "5", true, "5", {}, {} },
    };
    for (const Case& c : cases) {
        // Stale contents show that the outputs are replaced even when the line is refused.
        std::string first = "stale";
        std::vector<std::string> names { "stale" };
        std::vector<std::string> values { "stale" };
        EXPECT_EQ(c.ok, SensorDataInfoStore::parseCsvLine(c.header, c.line, first, names, values)) << c.line;
        EXPECT_EQ(c.first, first);
        EXPECT_EQ(c.names, names);
        EXPECT_EQ(c.values, values);
    }

    EXPECT_TRUE(SensorDataInfoStore::sameCsvHeader({}, {}));
    EXPECT_TRUE(SensorDataInfoStore::sameCsvHeader({ "a", "b" }, { "a", "b" }));
    // The order of the columns counts, and so does their number: an additional empty name makes
    // the headers differ.
    EXPECT_FALSE(SensorDataInfoStore::sameCsvHeader({ "a", "b" }, { "b", "a" }));
    EXPECT_FALSE(SensorDataInfoStore::sameCsvHeader({ "a" }, { "a", "" }));
}

class CsvReaderTest : public ::testing::Test {
protected:
    ScopedTz zone { "UTC" }; // days and weekdays must not depend on the host
    // Built before the client and the store and destroyed after them, so the temporary folder is
    // there for as long as they live.
    TestRoot root;
    FakeManagerClient client;
    SensorDataInfoStore* store = client.getSensorDataInfoStore();
};

TEST_F(CsvReaderTest, SensorFilesAcrossAYearBoundary)
{
    // 2025-12-31 and 2026-01-01, UTC.
    root.writeFile("/opt/vesk/collect/2025_12_BME280.csv", "Epoch,t,h\n1767139200,21.5,40\n1767139200,bad\n");
    // The blank line between header and data must be skipped without ending the read.
    root.writeFile("/opt/vesk/collect/2026_01_BME280.csv", "Epoch,t,h\n\n1767225600,22.0,41\n");
    root.writeFile("/opt/vesk/collect/2026_01_SHT30D.csv", "Epoch,t\n1767225600,19.0\n");
    // February lies outside the requested range, so this file must not add an element.
    root.writeFile("/opt/vesk/collect/2026_02_BME280.csv", "Epoch,t,h\n1769904000,1,2\n");
    root.writeFile("/opt/vesk/collect/notes.txt", "Epoch,t\n1,2\n");
    // A folder whose name looks like a data file; it must not turn into an element.
    mkdir(root.path("/opt/vesk/collect/2026_01_folder.csv").c_str(), 0755);

    // An element that is already in the vector must survive, because the reader appends and does
    // not clear.
    Element earlier;
    earlier.sensorName = "kept";
    std::vector<Element> elements { earlier };
    EXPECT_EQ(0, store->readSensorCsv("2025_12", "2026_01", elements, 9));
    // The earlier element plus one for each matching file: BME280 in two months and SHT30D in one.
    ASSERT_EQ(4u, elements.size());
    EXPECT_EQ("kept", elements[0].sensorName);

    // The order in which files are found is not relied on, so the new elements are sorted by name
    // and first time. The sort starts after the earlier element, which has no data and would break
    // the access to data[0].
    std::sort(elements.begin() + 1, elements.end(), [](const Element& a, const Element& b) {
        return a.sensorName + a.data[0].epochTime < b.sensorName + b.data[0].epochTime;
    });
    EXPECT_EQ("BME280", elements[1].sensorName);
    // The second line of that file has two fields under a header of three, so only the first
    // remains.
    ASSERT_EQ(1u, elements[1].data.size());
    EXPECT_EQ("1767139200", elements[1].data[0].epochTime);
    EXPECT_EQ((std::vector<std::string> { "t", "h" }), elements[1].data[0].desc);
    EXPECT_EQ((std::vector<std::string> { "21.5", "40" }), elements[1].data[0].value);

    EXPECT_EQ("BME280", elements[2].sensorName);
    EXPECT_EQ((std::vector<std::string> { "1767225600" }), epochsOf(elements[2]));
    EXPECT_EQ((std::vector<std::string> { "22.0", "41" }), elements[2].data[0].value);

    EXPECT_EQ("SHT30D", elements[3].sensorName);
    EXPECT_EQ((std::vector<std::string> { "19.0" }), elements[3].data[0].value);
}

TEST_F(CsvReaderTest, RepeatedReadingsOfOneDayAreDropped)
{
    // 2026-03-10 from 00:00 UTC, then the next day.
    const long day = 1773100800;
    std::string text = "Epoch,a,b\n";
    // Three equal readings on one day: the ones at 0 and 60 seconds are kept, the one at 120 is
    // dropped.
    for (long offset : { 0, 60, 120 })
        text += std::to_string(day + offset) + ",1,2\n";
    // New values are kept at 180 seconds, and their repetition at 240 is dropped. The same values
    // return at 86400, but that is the next day, so they count again.
    text += std::to_string(day + 180) + ",3,4\n";
    text += std::to_string(day + 240) + ",3,4\n";
    text += std::to_string(day + 86400) + ",3,4\n";
    root.writeFile("/opt/vesk/collect/2026_03_S.csv", text);

    std::vector<Element> elements;
    EXPECT_EQ(0, store->readSensorCsv("2026_03", "2026_03", elements, 9));
    ASSERT_EQ(1u, elements.size());
    EXPECT_EQ((std::vector<std::string> { std::to_string(day), std::to_string(day + 60),
                  std::to_string(day + 180), std::to_string(day + 86400) }),
        epochsOf(elements[0]));
}

TEST_F(CsvReaderTest, ModesSelectTheLinesAgainstNow)
{
    const long now = static_cast<long>(time(nullptr));
    // Ages of eight, seven, three, one and zero days, oldest first, which is also the order
    // expected in the results.
    const long lines[] = { now - 8 * 86400, now - 7 * 86400, now - 3 * 86400, now - 86400, now };
    std::string text = "Epoch,v\n";
    int value = 0;
    // Each line gets a different value, so the dropping of repeated readings cannot interfere with
    // the selection by mode.
    for (long epoch : lines)
        text += std::to_string(epoch) + "," + std::to_string(++value) + "\n";
    const std::string month = SensorDataInfoStore::currentMonthKey();
    // All lines go into the file of the current month, even those whose time falls in the month
    // before, so the selection rests on the lines and not on file names.
    root.writeFile("/opt/vesk/collect/" + month + "_S.csv", text);

    time_t t = now;
    struct tm today;
    // Broken down in UTC to match the zone set by the fixture; the day of the month is needed for
    // mode 1 below.
    gmtime_r(&t, &today);
    const std::string s8 = std::to_string(lines[0]), s7 = std::to_string(lines[1]),
                      s3 = std::to_string(lines[2]), s1 = std::to_string(lines[3]),
                      s0 = std::to_string(lines[4]);
    struct Case {
        int mode;
        std::vector<std::string> kept;
    };
    // Mode 3 keeps the line from seven days ago, which shares today's weekday, but not those from
    // one, three or eight days ago. Mode 4 keeps three days and drops seven. Modes 5 and -1 let
    // everything through.
    const std::vector<Case> cases = {
        { 0, { s0 } },
        // On the first of a month the day before is not matched.
        { 1, today.tm_mday == 1 ? std::vector<std::string> {} : std::vector<std::string> { s1 } },
        { 2, { s0 } },
        { 3, { s7, s0 } },
        { 4, { s3, s1, s0 } },
        { 5, { s8, s7, s3, s1, s0 } },
        { -1, { s8, s7, s3, s1, s0 } },
    };
    for (const Case& c : cases) {
        std::vector<Element> elements;
        EXPECT_EQ(0, store->getCollectedSensorData(c.mode, elements));
        ASSERT_EQ(1u, elements.size()) << c.mode;
        EXPECT_EQ("S", elements[0].sensorName);
        EXPECT_EQ(c.kept, epochsOf(elements[0])) << "mode " << c.mode;
    }
}

TEST_F(CsvReaderTest, EnergyFilesMakeOneElement)
{
    // The two lines are identical and both are expected back: energy files are not thinned out as
    // sensor files are.
    root.writeFile("/opt/vesk/energy/2025_12_Energy.csv", "Epoch,r1,r2\n1767139200,1,0\n1767139200,1,0\n");
    // The last line has too few fields for its header and is skipped, while the line before it is
    // kept.
    root.writeFile("/opt/vesk/energy/2026_01_Energy.csv", "Epoch,r1,r2\n1767225600,0,0\nbroken\n");
    root.writeFile("/opt/vesk/energy/2026_02_Energy.csv", "Epoch,r1,r2\n1769904000,1,1\n");

    std::vector<Element> elements;
    EXPECT_EQ(0, store->readEnergyCsv("2025_12", "2026_01", elements));
    // Unlike sensor files, the months in range are merged into a single element with a fixed name.
    ASSERT_EQ(1u, elements.size());
    EXPECT_EQ("Energy", elements[0].sensorName);
    std::vector<std::string> epochs = epochsOf(elements[0]);
    // Sorted because the order of the months inside the element is not part of what is checked.
    std::sort(epochs.begin(), epochs.end());
    EXPECT_EQ((std::vector<std::string> { "1767139200", "1767139200", "1767225600" }), epochs);
    EXPECT_EQ((std::vector<std::string> { "r1", "r2" }), elements[0].data[0].desc);

    elements.clear();
    // No file matches, which is a success without an element rather than an error or an empty
    // element.
    EXPECT_EQ(0, store->readEnergyCsv("2024_01", "2024_02", elements));
    EXPECT_TRUE(elements.empty());
}

TEST_F(CsvReaderTest, MalformedOrMissingInputGivesNoElement)
{
    root.writeFile("/opt/vesk/collect/2026_01_S.csv", "Epoch,v\n1767225600,1\n");
    root.writeFile("/opt/vesk/collect/2026_01_Empty.csv", "");
    root.writeFile("/opt/vesk/collect/2026_01_.csv", "Epoch,v\n1767225600,1\n");
    std::vector<Element> elements;
    // A bad key is refused at either end of the range. "../etc" shows that text which would lead
    // out of the folder is stopped by the same format check.
    for (const char* bad : { "2026_1", "../etc", "2026_13", "" }) {
        EXPECT_EQ(-1, store->readSensorCsv(bad, "2026_01", elements, 9)) << bad;
        EXPECT_EQ(-1, store->readSensorCsv("2026_01", bad, elements, 9)) << bad;
        EXPECT_EQ(-1, store->readEnergyCsv(bad, "2026_01", elements)) << bad;
    }
    EXPECT_TRUE(elements.empty());

    // The empty file and the file without a name give nothing.
    EXPECT_EQ(0, store->readSensorCsv("2026_01", "2026_01", elements, 9));
    // Only the file named S remains; the calls refused above added nothing.
    ASSERT_EQ(1u, elements.size());
    EXPECT_EQ("S", elements[0].sensorName);

    // No energy folder at all.
    elements.clear();
    EXPECT_EQ(0, store->readEnergyCsv("2026_01", "2026_01", elements));
    EXPECT_TRUE(elements.empty());
}

TEST(SensorDataChips, SettingsAndTheirSignals)
{
    FakeManagerClient client;
    SensorDataInfoStore* store = client.getSensorDataInfoStore();

    EXPECT_EQ(0, store->setMcp4725Volt(0.0));
    EXPECT_EQ("0.0", client.itemValue(624));
    EXPECT_EQ(0, store->setMcp4725Volt(2.5));
    EXPECT_EQ(0, store->setMcp4725Volt(2.5));
    EXPECT_EQ("2.5", client.itemValue(624));
    EXPECT_EQ("MCP4725_Volt", client.itemKey(624));
    // Three calls to the setter leave two signals and two writes, so a repeated value does not
    // simply go through again.
    EXPECT_EQ((std::vector<int> { 551, 551 }), client.signals);
    EXPECT_EQ(2, std::count(client.calls.begin(), client.calls.end(), "set_item"));

    client.signals.clear();
    EXPECT_EQ(0, store->setPcf8591Direction(true));
    EXPECT_EQ("true", client.itemValue(620));
    // Setting true stores the text but raises no signal, since true is also the default direction.
    EXPECT_TRUE(client.signals.empty());
    EXPECT_EQ(0, store->setPcf8591Direction(false));
    EXPECT_EQ(0, store->setPcf8591Direction(false));
    EXPECT_EQ("false", client.itemValue(620));
    // Two calls with false raise a single signal, for the change away from true.
    EXPECT_EQ((std::vector<int> { 550 }), client.signals);

    client.signals.clear();
    EXPECT_EQ(0, store->setMcp23017PortA("0x0F"));
    // The write for port B fails and the setter returns -1, yet the second 553 shows that a signal
    // is raised even so.
    client.failNextCalls(1);
    EXPECT_EQ(-1, store->setMcp23017PortB("0xF0"));
    EXPECT_EQ((std::vector<int> { 553, 553 }), client.signals);
    // The getter accepts the value under a foreign key.
    client.putItem(626, "other", "0x01");
    std::string port;
    EXPECT_EQ(0, store->getMcp23017PortB(port));
    EXPECT_EQ("0x01", port);

    EXPECT_EQ(0, store->setPcf8591Volt(1.25));
    double volts = 0;
    EXPECT_EQ(0, store->getPcf8591Volt(volts));
    // Voltages are stored with one decimal, so 1.25 cannot come back exactly. The tolerance admits
    // both 1.2 and 1.3.
    EXPECT_NEAR(1.2, volts, 0.11);
}

TEST(SensorDataChips, Defaults)
{
    FakeManagerClient client;
    SensorDataInfoStore* store = client.getSensorDataInfoStore();
    // The start values differ from the defaults, so each result must have been written by its
    // getter. The volts are reset to -1 later for the same reason.
    bool direction = false;
    double volts = -1;
    EXPECT_EQ(0, store->getPcf8591Direction(direction));
    EXPECT_TRUE(direction);
    EXPECT_EQ("true", client.itemValue(620));
    EXPECT_EQ(0, store->getPcf8591Volt(volts));
    EXPECT_EQ(0.0, volts);
    // The default is written back in the same one-decimal form that the setter uses.
    EXPECT_EQ("0.0", client.itemValue(621));
    volts = -1;
    EXPECT_EQ(0, store->getMcp4725Volt(volts));
    EXPECT_EQ(0.0, volts);
    EXPECT_EQ("PCF8591_Volt", client.itemKey(621));
    EXPECT_EQ("MCP4725_Volt", client.itemKey(624));
}

TEST(SensorDataClock, NowAndDeviceTimeOfDay)
{
    const int64_t before = static_cast<int64_t>(time(nullptr));
    const int64_t now = nowEpochSeconds();
    EXPECT_GE(now, before);
    // Two seconds of slack allow for the clock moving on between the two readings.
    EXPECT_LE(now, before + 2);
    EXPECT_GE(nowLocalEpochSeconds(), now);

    FakeManagerClient client;
    const int seconds = client.getSensorDataInfoStore()->getUtcOffsetOfDevice();
    // The result must lie within one day in seconds, so it cannot be negative.
    EXPECT_GE(seconds, 0);
    EXPECT_LE(seconds, 86400);
}

} // namespace
