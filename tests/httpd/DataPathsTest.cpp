// Rows of the collected-data, history, weather and M2M paths, and the
// collected data of several files, whose order is the directory's.
#include "ApiPathTable.h"

#include "common/FileUtils.h"
#include "common/veskEncry.h"

#include <nlohmann/json.hpp>

namespace {

// Refusal of a range that cannot be used. It must stay distinct from a valid range that has no
// files, which is answered with "[]".
const std::string kWrongFormat = R"({ "returnCodeName": "wrong format", "returnCode": 255 })";

// One day of readings with a repeat, a line of the wrong length and the next
// day (the epochs are noon and later in UTC).
const std::string kHeader = "Epoch,Text_id_setup_0001,Text_id_setup_0002\n";
// The lines from 12:00, 13:00 and 14:00 on 10 April 2023 carry equal values, and so does the one
// from 12:00 on 11 April. The collected-data path is expected to return 12:00, 13:00 and the next
// day, leaving out 14:00; the energy path returns all four. The line with one value for two
// columns and the blank line appear in neither reply.
const std::string kRows = "1681128000,21.5,40\n"
                          "1681131600,21.5,40\n"
                          "1681135200,21.5,40\n"
                          "1681135200,22\n"
                          "\n"
                          "1681214400,21.5,40\n";
// The two column names of kHeader after "Epoch". It has to be defined above the rows table,
// because datum() reads it while that table is being initialised and the constants of one source
// file are initialised from top to bottom.
const std::string kDesc = R"("desc":["Text_id_setup_0001","Text_id_setup_0002"])";
std::string datum(const char* epoch)
{
    // The values are fixed, so this fits only the complete lines of kRows. Epoch and values are
    // quoted because the reply carries them as texts: datum("1681128000") ends in
    // "epochTime":"1681128000","value":["21.5","40"]}.
    return "{" + kDesc + R"(,"epochTime":")" + epoch + R"(","value":["21.5","40"]})";
}

void inUtc(ApiPathTest& t)
{
    // Which readings share a day depends on the time zone, so without this the expected rows could
    // change with the zone of the machine that runs the tests.
    t.env.push_back({ "TZ", "UTC" });
}

void writeCollect(ApiPathTest& t, const std::string& name, const std::string& content)
{
    // The name is made of year, month and sensor. The expected replies take sensorName from the
    // part after the month, so 2023_04_BME280.csv answers as "BME280".
    t.root->writeFile("/opt/vesk/collect/" + name, content);
}

void monthOfFiles(ApiPathTest& t)
{
    inUtc(t);
    // Only April is asked for. The neighbours, May and March, hold a valid reading each, so a
    // range that is one month too wide at either end adds an element to the reply and fails the
    // case.
    writeCollect(t, "2023_04_TH.csv", kHeader + kRows);
    writeCollect(t, "2023_05_TH.csv", kHeader + "1682942400,1,2\n");
    writeCollect(t, "2023_03_TH.csv", kHeader + "1678622400,1,2\n");
}

// Every malformed range is refused before a file is looked at; a file of
// every month stands ready to be returned by mistake.
void anyMonthReady(ApiPathTest& t)
{
    inUtc(t);
    // The same month is placed in both folders because the refused requests of both paths share
    // this preparation. With the folders empty, a range accepted by mistake would find no readings
    // to give it away.
    writeCollect(t, "2024_01_TH.csv", kHeader + kRows);
    t.root->writeFile("/opt/vesk/energy/2024_01_Energy.csv", kHeader + kRows);
}

// Used both as the content of the file and as the expected reply, so the stored text has to come
// back with nothing added, dropped or reordered.
const std::string kHistory = R"([{"messageId":"Text_id_notify_001","message":"Relay 1 on",)"
                             R"("timeOut":0,"autoCancel":true,"epochTime":1704888000}])";

// The file holds this text in base64 while the reply carries it decoded, so the cases encode it on
// the way in and compare it plain.
const std::string kForecast = R"({"list":[{"dt":1704888000,"temp":3.5}],"city":"Oslo"})";

// The fingerprint of public address 203.0.113.7 on "HomeNet" / "homenet-pass".
std::string fingerprint()
{
    std::string digest;
    // Address, network name and passphrase are joined in this order with no separator. Another
    // order or an added character gives a different digest, and the m2m_post case would no longer
    // be answered.
    veskEncry::md5Hex("203.0.113.7HomeNethomenet-pass", digest);
    return digest;
}

void homeNetwork(ApiPathTest& t)
{
    // The address and the Wi-Fi data set below are the inputs of fingerprint(). The three values
    // must stay equal to the ones joined there.
    t.setItem(403, "publicIp4", "203.0.113.7");
    GVariant* reply
        = t.bus->call("org.vesk.Manager", "SetWifi", g_variant_new("(ss)", "HomeNet", "homenet-pass"), "()");
    // A fatal assertion leaves only this helper, not the case that called it. It also keeps a null
    // reply away from the unref below, which releases the reply held here.
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
}

std::string m2mBody(const std::string& value)
{
    // The value is inserted without escaping, so it must not contain quotes or backslashes. An
    // empty value still gives valid JSON, {"md5M2M": ""}, which lets a case test an empty
    // fingerprint apart from a broken body.
    return R"({"md5M2M": ")" + value + "\"}";
}

// A row holds the case name, method, path, request body and expected reply, then optionally a step
// that prepares the state and one that checks it afterwards. A nullptr stands for a preparation
// that is not needed when a check follows. The methods a path does not serve are listed too, with
// stored data in place and an empty reply expected.
const ApiPathRows rows {
    // Sensor data
    { "dataCollection_get", "GET", "/api/v1/device/dataCollection", "", "", monthOfFiles },
    { "dataCollection_post_month", "POST", "/api/v1/device/dataCollection",
        R"({"from": "2023_04", "to": "2023_04"})",
        R"([{"data":[)" + datum("1681128000") + "," + datum("1681131600") + "," + datum("1681214400")
            + R"(],"sensorName":"TH"}])",
        monthOfFiles },
    { "dataCollection_post_header_only", "POST", "/api/v1/device/dataCollection",
        R"({"from": "2023_04", "to": "2023_04"})", R"([{"data":[],"sensorName":"BME280"}])",
        [](ApiPathTest& t) { writeCollect(t, "2023_04_BME280.csv", kHeader); } },
    { "dataCollection_post_no_files", "POST", "/api/v1/device/dataCollection",
        R"({"from": "2023_04", "to": "2023_04"})", "[]" },
    // A "to" before "from" gives the 36 months from "from": 2024_05 to 2027_04.
    { "dataCollection_post_backwards", "POST", "/api/v1/device/dataCollection",
        R"({"from": "2024_05", "to": "2024_01"})",
        R"([{"data":[{)" + kDesc + R"(,"epochTime":"1806580800","value":["1","2"]}],"sensorName":"TH"}])",
        [](ApiPathTest& t) {
            // 2027_04 is the 36th month counted from 2024_05, and 2027_05 is the 37th. 2024_01
            // lies before the start, so it would only show up if the two ends were swapped. Just
            // one of the three files may therefore be in the reply.
            inUtc(t);
            writeCollect(t, "2027_04_TH.csv", kHeader + "1806580800,1,2\n");
            writeCollect(t, "2027_05_TH.csv", kHeader + "1809172800,1,2\n");
            writeCollect(t, "2024_01_TH.csv", kHeader + "1704888000,1,2\n");
        } },
    { "dataCollection_post_empty", "POST", "/api/v1/device/dataCollection", "", kWrongFormat, anyMonthReady },
    { "dataCollection_post_not_json", "POST", "/api/v1/device/dataCollection", "from=2024_01", kWrongFormat,
        anyMonthReady },
    { "dataCollection_post_no_members", "POST", "/api/v1/device/dataCollection", "{}", kWrongFormat,
        anyMonthReady },
    { "dataCollection_post_numbers", "POST", "/api/v1/device/dataCollection",
        R"({"from": 202401, "to": 202401})", kWrongFormat, anyMonthReady },
    { "dataCollection_post_short_month", "POST", "/api/v1/device/dataCollection",
        R"({"from": "2024_1", "to": "2024_1"})", kWrongFormat, anyMonthReady },
    { "dataCollection_post_month_13", "POST", "/api/v1/device/dataCollection",
        R"({"from": "2024_13", "to": "2024_13"})", kWrongFormat, anyMonthReady },
    { "dataCollection_post_path", "POST", "/api/v1/device/dataCollection",
        R"({"from": "../x", "to": "../x"})", kWrongFormat, anyMonthReady },
    // A start that cannot be stepped towards the end.
    { "dataCollection_post_unsteppable", "POST", "/api/v1/device/dataCollection",
        R"({"from": "2024", "to": "2024_01"})", kWrongFormat, anyMonthReady },
    { "dataCollection_post_oversized", "POST", "/api/v1/device/dataCollection",
        R"({"from": "2024_01", "to": ")" + std::string(5000, '9') + "\"}", kWrongFormat, anyMonthReady },

    // Energy data: no repeat is dropped.
    { "dataEnergy_get", "GET", "/api/v1/device/dataEnergy", "", "", anyMonthReady },
    { "dataEnergy_post_month", "POST", "/api/v1/device/dataEnergy", R"({"from": "2023_04", "to": "2023_04"})",
        R"([{"data":[)" + datum("1681128000") + "," + datum("1681131600") + "," + datum("1681135200") + ","
            + datum("1681214400") + R"(],"sensorName":"Energy"}])",
        [](ApiPathTest& t) {
            // These are the lines used for the collected data, so the two expected replies can be
            // compared directly: here the 14:00 reading stays in, while the short line and the
            // blank one are still left out.
            inUtc(t);
            t.root->writeFile("/opt/vesk/energy/2023_04_Energy.csv", kHeader + kRows);
        } },
    { "dataEnergy_post_no_files", "POST", "/api/v1/device/dataEnergy",
        R"({"from": "2023_04", "to": "2023_04"})", "[]" },
    { "dataEnergy_post_empty", "POST", "/api/v1/device/dataEnergy", "", kWrongFormat, anyMonthReady },
    { "dataEnergy_post_bad_month", "POST", "/api/v1/device/dataEnergy",
        R"({"from": "2024_01", "to": "24_02"})", kWrongFormat, anyMonthReady },

    // Notification history
    { "history_get_none", "GET", "/api/v1/device/history", "", "[]", nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(t.root->readFile("/opt/vesk/config/HistoricalData"), "[]"); } },
    { "history_get", "GET", "/api/v1/device/history", "", kHistory,
        [](ApiPathTest& t) { t.root->writeFile("/opt/vesk/config/HistoricalData", kHistory); } },
    { "history_post", "POST", "/api/v1/device/history", "{}", "",
        [](ApiPathTest& t) { t.root->writeFile("/opt/vesk/config/HistoricalData", kHistory); } },

    // Weather forecast
    { "weatherForecast_get_none", "GET", "/api/v1/info/weatherForecast", "", "[]" },
    { "weatherForecast_get_empty_file", "GET", "/api/v1/info/weatherForecast", "", "[]",
        [](ApiPathTest& t) { t.root->writeFile("/opt/vesk/config/weatherdata", ""); } },
    { "weatherForecast_get", "GET", "/api/v1/info/weatherForecast", "", kForecast,
        [](ApiPathTest& t) {
            // The file is stored encoded, so a reply that passed its content straight through
            // would not match the plain forecast.
            t.root->writeFile("/opt/vesk/config/weatherdata", veskEncry::base64Encode(kForecast));
        } },
    { "weatherForecast_post", "POST", "/api/v1/info/weatherForecast", "{}", "",
        [](ApiPathTest& t) {
            // A readable forecast is in place, so the empty reply comes from the method and not
            // from a lack of data.
            t.root->writeFile("/opt/vesk/config/weatherdata", veskEncry::base64Encode(kForecast));
        } },

    // M2M: served without a token, to a caller that knows the fingerprint.
    { "m2m_post", "POST", "/api/v1/m2m/sensor", m2mBody(fingerprint()), kReplyInCheck,
        [](ApiPathTest& t) {
            // homeNetwork() makes the fingerprint in the request match. The login page is then
            // switched on, so that the answer shows the path is served even with the login in
            // force.
            homeNetwork(t);
            t.setItem(103, "LoginPageEnabled", "true");
        },
        [](ApiPathTest& t) {
            // With false as the last argument a parse error gives a discarded value instead of an
            // exception. The assertion below then ends the check before value() is called on
            // something that is not an object, which would throw.
            nlohmann::json info
                = nlohmann::json::parse(veskEncry::base64Decode(t.reply.body), nullptr, false);
            ASSERT_TRUE(info.is_object()) << t.reply.body;
            EXPECT_EQ(info.value("deviceID", ""), "VSK-0001-A1B2C3D4E5F6");
            EXPECT_EQ(info.value("deviceName", ""), "SmartSocket A1B2C3D4E5F6");
            // The stamp changes with each run, so only a lower bound is tested, 10 January 2024. A
            // missing member falls back to 0 and fails.
            EXPECT_GT(info.value("epochTime", int64_t { 0 }), 1704888000);
            // On a missing key operator[] inserts null, which is not an array, so absence fails
            // here as well.
            EXPECT_TRUE(info["sensors"].is_array());
            // The parser sorts keys and dump() writes no spaces. Encoding the result again gives
            // the same body only if the daemon sent compact JSON with sorted keys, in the same
            // base64 form.
            EXPECT_EQ(veskEncry::base64Encode(info.dump()), t.reply.body);
            // Neither the passphrase nor the fingerprint made from it is logged.
            EXPECT_EQ(t.daemon->errors().find("homenet-pass"), std::string::npos);
            EXPECT_EQ(t.daemon->errors().find(fingerprint()), std::string::npos);
        } },
    { "m2m_post_upper_case", "POST", "/api/v1/m2m/sensor", m2mBody([] {
         // The digest is the right one except for the case of its letters. The empty reply
         // expected for it fixes that the comparison is exact and takes lower-case digits only.
         std::string upper = fingerprint();
         // toupper() is undefined for negative values other than EOF, hence the cast to unsigned
         // char first.
         for (char& c : upper)
             c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
         return upper;
     }()),
        "", homeNetwork },
    { "m2m_post_empty_value", "POST", "/api/v1/m2m/sensor", m2mBody(""), "", homeNetwork },
    { "m2m_post_not_json", "POST", "/api/v1/m2m/sensor", fingerprint(), "", homeNetwork },
    { "m2m_post_number", "POST", "/api/v1/m2m/sensor", R"({"md5M2M": 5})", "", homeNetwork },
    // Without a known public address nothing matches, not even an empty value.
    { "m2m_post_no_address", "POST", "/api/v1/m2m/sensor", m2mBody(""), "",
        [](ApiPathTest& t) {
            // The order matters: homeNetwork() writes a public address itself, so it has to run
            // before the address is cleared or it would put it back.
            homeNetwork(t);
            t.setItem(403, "publicIp4", "");
        } },
    { "m2m_post_address_changed", "POST", "/api/v1/m2m/sensor", m2mBody(fingerprint()), "",
        [](ApiPathTest& t) {
            // The request still carries the digest made with 203.0.113.7. Once the stored address
            // ends in 8 that digest is stale, so a fingerprint stops working when the hub's
            // address changes.
            homeNetwork(t);
            t.setItem(403, "publicIp4", "203.0.113.8");
        } },
    { "m2m_get", "GET", "/api/v1/m2m/sensor", "", "", homeNetwork },
};

using DataPaths = VeskHttpdFixture;

// The elements of several files come in the directory's order.
std::string inDirectoryOrder(const std::string& folder, const std::map<std::string, std::string>& elements)
{
    // The order of directory entries depends on the file system and is not sorted, so a fixed
    // expected text would pass on one machine and fail on another. Listing the same folder here
    // gives the order to expect.
    std::vector<std::string> names;
    FileUtils::listEntries(folder.c_str(), names);
    std::string joined;
    for (const std::string& name : names) {
        auto found = elements.find(name);
        // Files outside the asked range have no entry in the map and are passed over. The comma is
        // added only between entries that were found, so a skipped name leaves no gap: January,
        // October, December gives "[January,December]" when October is not in the map.
        if (found != elements.end())
            joined += (joined.empty() ? "" : ",") + found->second;
    }
    return "[" + joined + "]";
}

} // namespace

// One range from November to February is sent to both paths. Collected data gives one element for
// each file, even for two files of the same sensor, while energy data joins its files into a
// single element.
TEST_F(DataPaths, TwoSensorsAndEnergyAcrossTheYearBoundary)
{
    // Must be in the list before startDaemon(), since a process gets its environment when it
    // starts.
    env.push_back({ "TZ", "UTC" });
    const std::string th = "Epoch,Text_id_setup_0001\n";
    const std::string air = "Epoch,Text_id_setup_0010,Text_id_setup_0011\n";
    // Two equal readings in a row on one day are both expected in the reply; compare kRows, where
    // the third one is left out.
    root->writeFile("/opt/vesk/collect/2023_12_TH.csv", th + "1702641600,20.5\n1702645200,20.5\n");
    root->writeFile("/opt/vesk/collect/2024_01_TH.csv", th + "1704888000,19\n");
    root->writeFile("/opt/vesk/collect/2023_12_AIR.csv", air + "1702641600,50,2\n");
    root->writeFile("/opt/vesk/collect/2024_01_AIR.csv", air + "1704888000,61,3\n1704891600,62,3\n");
    // October is one month before the range and March one month after it. Both files hold a valid
    // reading, so an end that is off by one shows up in the reply.
    root->writeFile("/opt/vesk/collect/2023_10_TH.csv", th + "1696161600,1\n");
    root->writeFile("/opt/vesk/collect/2024_03_AIR.csv", air + "1709294400,1,1\n");
    const std::string energy = "Epoch,Text_id_setup_0603,Text_id_setup_0604\n";
    root->writeFile("/opt/vesk/energy/2023_12_Energy.csv", energy + "1702641600,1,0\n1702645200,1,0\n");
    root->writeFile("/opt/vesk/energy/2024_01_Energy.csv", energy + "1704888000,0,1\n");
    root->writeFile("/opt/vesk/energy/2024_03_Energy.csv", energy + "1709294400,1,1\n");
    startDaemon();

    // Neither end of the range has a file of its own. Months without a file must be stepped over
    // without an empty element, and the step from 2023_12 has to lead to 2024_01.
    const std::string range = R"({"from": "2023_11", "to": "2024_02"})";
    EXPECT_EQ(post("/api/v1/device/dataCollection", range).body,
        inDirectoryOrder(root->path("/opt/vesk/collect/"),
            {
                { "2023_12_TH.csv",
                    R"({"data":[{"desc":["Text_id_setup_0001"],"epochTime":"1702641600","value":["20.5"]},)"
                    R"({"desc":["Text_id_setup_0001"],"epochTime":"1702645200","value":["20.5"]}],)"
                    R"("sensorName":"TH"})" },
                { "2024_01_TH.csv",
                    R"({"data":[{"desc":["Text_id_setup_0001"],"epochTime":"1704888000","value":["19"]}],)"
                    R"("sensorName":"TH"})" },
                { "2023_12_AIR.csv",
                    R"({"data":[{"desc":["Text_id_setup_0010","Text_id_setup_0011"],"epochTime":"1702641600",)"
                    R"("value":["50","2"]}],"sensorName":"AIR"})" },
                { "2024_01_AIR.csv",
                    R"({"data":[{"desc":["Text_id_setup_0010","Text_id_setup_0011"],"epochTime":"1704888000",)"
                    R"("value":["61","3"]},{"desc":["Text_id_setup_0010","Text_id_setup_0011"],)"
                    R"("epochTime":"1704891600","value":["62","3"]}],"sensorName":"AIR"})" },
            }));

    // The energy files of the range make one series.
    const std::map<std::string, std::string> rows = {
        { "2023_12_Energy.csv",
            R"({"desc":["Text_id_setup_0603","Text_id_setup_0604"],"epochTime":"1702641600","value":["1","0"]},)"
            R"({"desc":["Text_id_setup_0603","Text_id_setup_0604"],"epochTime":"1702645200","value":["1","0"]})" },
        { "2024_01_Energy.csv",
            R"({"desc":["Text_id_setup_0603","Text_id_setup_0604"],"epochTime":"1704888000","value":["0","1"]})" },
    };
    // inDirectoryOrder() already puts the brackets round the list, so the result goes straight in
    // after "data": below. The March file is missing from the map and so from the series.
    const std::string series = inDirectoryOrder(root->path("/opt/vesk/energy/"), rows);
    EXPECT_EQ(post("/api/v1/device/dataEnergy", range).body,
        R"([{"data":)" + series + R"(,"sensorName":"Energy"}])");
}
