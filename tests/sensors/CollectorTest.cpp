/*
 * Checks how SensorDataCollector averages its samples into one CSV row per write, in a file named
 * after the month and the sensor, and that SensorDataInfoStore can read such a file back. Tests
 * feed it records built by sample() and, where they compare the file, compare its whole text,
 * which pins the header, the column order and the number format together.
 */
#include "central/SensorDataInfoStore.h"
#include "gpio/sensor/SensorDataCollector.h"
#include "records/SensorTextIdConst.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using T = SensorTextIdConst;

// Keys and values belong together by index, so both lists need the same length. Type stays BME280
// even for other collectors; the file name comes from the collector's constructor, as the BH1750
// test shows.
JsonHttpdDeviceInfo::Sensor sample(std::vector<std::string> keys, std::vector<double> values)
{
    JsonHttpdDeviceInfo::Sensor s;
    s.Type = "BME280";
    s.Desc = std::move(keys);
    s.Values = std::move(values);
    return s;
}

class CollectorTest : public ::testing::Test {
protected:
    // Writing a file creates the collect folder, which the collector does not create itself.
    void SetUp() override { _root.writeFile("/opt/vesk/collect/.keep", ""); }
    TestRoot _root;
};

TEST_F(CollectorTest, FirstWriteOfAMonthAddsTheHeader)
{
    SensorDataCollector collector(
        "/opt/vesk/collect/", "BME280", { T::temperature, T::humidity, T::pressure });
    collector.addSample(sample({ T::temperature, T::humidity, T::pressure }, { 20.0, -50000.0, 101325.0 }));
    collector.addSample(sample({ T::temperature, T::humidity, T::pressure }, { 21.0, -50000.0, 101327.0 }));
    // Values of -50000 and below count as unknown and stay out of the averages. This leaves (20 +
    // 21) / 2 = 20.5 and (101325 + 101327) / 2 = 101326, and no known humidity at all, hence N.A.
    collector.addSample(
        sample({ T::temperature, T::humidity, T::pressure }, { -99999.0, -60000.0, -50000.5 }));
    EXPECT_EQ(0, collector.recordToDisk("2023_04", 1680307200));
    collector.clearSamples();
    // With no samples a row is still written, all N.A, and the header is not repeated because the
    // file already exists.
    EXPECT_EQ(0, collector.recordToDisk("2023_04", 1680310800));
    EXPECT_EQ("Epoch,Text_id_setup_0502,Text_id_setup_0503,Text_id_setup_0505\n"
              "1680307200,20.5,N.A,101326\n"
              "1680310800,N.A,N.A,N.A\n",
        _root.readFile("/opt/vesk/collect/2023_04_BME280.csv"));
}

TEST_F(CollectorTest, AveragesAreWrittenWithSixSignificantDigits)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = { { 23.456789, "23.4568" }, { 1013.25, "1013.25" }, { 100000, "100000" },
        { 1234567, "1.23457e+06" }, { 0.5, "0.5" }, { 0.00001234, "1.234e-05" } };
    SensorDataCollector collector("/opt/vesk/collect/", "BH1750", { T::brightness });
    std::string expected = "Epoch,Text_id_setup_0510\n";
    int64_t epoch = 1000;
    for (const Case& c : cases) {
        collector.addSample(sample({ T::brightness }, { c.value }));
        // Writing also drops the samples, so each row shows one value. If they were kept, the
        // second row would average 23.456789 and 1013.25.
        collector.recordToDisk("2024_01", epoch);
        expected += std::to_string(epoch++) + "," + c.text + "\n";
    }
    EXPECT_EQ(expected, _root.readFile("/opt/vesk/collect/2024_01_BH1750.csv"));
}

TEST_F(CollectorTest, AverageKeepsFloatPrecisionAndSkipsUnknownKeysInTheFile)
{
    SensorDataCollector collector("/opt/vesk/collect/", "HTU21D", { T::temperature });
    collector.addSample(sample({ T::temperature, T::humidity }, { 0.1, 50.0 }));
    JsonHttpdDeviceInfo::Sensor averages = collector.average();
    ASSERT_EQ(2u, averages.Desc.size());
    // The key is searched for, so the test does not depend on the order of the averages.
    for (size_t i = 0; i < averages.Desc.size(); ++i) {
        if (averages.Desc[i] == T::temperature) {
            // Averages pass through float, and 0.1f widened to double is slightly more than 0.1,
            // so the exact comparison needs the same cast. Six digits in the file hide the
            // difference.
            EXPECT_EQ(static_cast<double>(0.1f), averages.Values[i]);
        }
    }
    collector.recordToDisk("2024_02", 7);
    EXPECT_EQ("Epoch,Text_id_setup_0502\n7,0.1\n", _root.readFile("/opt/vesk/collect/2024_02_HTU21D.csv"));
}

TEST_F(CollectorTest, AMissingFolderWritesNothingAndDropsTheSamples)
{
    SensorDataCollector collector("/opt/vesk/nowhere/", "BME280", { T::temperature });
    collector.addSample(sample({ T::temperature }, { 20.0 }));
    // A missing folder is not reported: the result is 0, and the samples are gone as after a
    // successful write.
    EXPECT_EQ(0, collector.recordToDisk("2024_03", 1));
    struct stat st;
    EXPECT_NE(0, stat(_root.path("/opt/vesk/nowhere").c_str(), &st));
    EXPECT_TRUE(collector.average().Desc.empty());
}

TEST_F(CollectorTest, TheDataStoreReadsTheFileBack)
{
    // The store's own month key names the file, so the reader looks for the name that was written.
    std::string month = SensorDataInfoStore::currentMonthKey();
    SensorDataCollector collector(
        "/opt/vesk/collect/", "BME280", { T::temperature, T::humidity, T::pressure });
    collector.addSample(sample({ T::temperature, T::humidity, T::pressure }, { 22.25, 41.5, 101000.0 }));
    collector.recordToDisk(month, nowEpochSeconds());
    SensorDataInfoStore store(nullptr);
    std::vector<SensorDataInfoStore::Element> elements;
    ASSERT_EQ(0, store.readSensorCsv(month, month, elements, 99));
    ASSERT_FALSE(elements.empty());
    // Going through JSON lets the test look for the values without knowing how an element lays
    // them out.
    nlohmann::json text = elements;
    std::string dump = text.dump();
    EXPECT_NE(std::string::npos, dump.find("BME280")) << dump;
    EXPECT_NE(std::string::npos, dump.find("22.25")) << dump;
    EXPECT_NE(std::string::npos, dump.find("101000")) << dump;
}

} // namespace
