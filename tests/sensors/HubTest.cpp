/*
 * Runs the sensor hub against simulated chips and watches it through a recording device. The hub
 * works in the background: it scans the bus, keeps a sensor object for each chip it has a driver
 * for, reads them and notifies the device of changed values and of each collector round. The
 * device stores counts and readings under a mutex and wakes the waiting test. Tests therefore add,
 * remove or alter chips, wait for a reading or some cycles, and then compare what was recorded.
 */
#include "SensorSim.h"

#include "gpio/Configuration.h"
#include "gpio/iVeskGPIO.h"
#include "gpio/sensor/VeskSensorSmartSocketAtTiny24.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"
#include "support/WaitUntil.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Counts the hub's notifications and keeps the readings it saw in them.
class RecordingDevice : public iVeskGPIO {
public:
    int onRelayStateChanged(int, int) override { return 1; }
    int updateValueOfSensor() override
    {
        // The lock is held while calling back into the hub, so attach(nullptr) cannot return while
        // a notification is still using it. It also means that a test holding the mutex holds up
        // the hub's notifications.
        std::lock_guard<std::mutex> guard(_mutex);
        ++_valueUpdates;
        // Notifications can arrive before attach() or after detaching; they are counted, but no
        // readings are taken.
        if (_hub) {
            JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
            _hub->getSensors(info);
            _last = info.sensors;
            _names = _hub->getSensorNames();
        }
        _event.notify_all();
        return 1;
    }
    int updateDataCollectors() override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        ++_collectorUpdates;
        _event.notify_all();
        return 1;
    }
    void lock() override { }
    void unlock() override { }
    int getMcp23017Settings(std::string& a, std::string& b) override
    {
        a = portA;
        b = portB;
        return 1;
    }
    int getMcp4725Voltage(std::string& v) override
    {
        v = voltage;
        return 1;
    }

    void attach(VeskSensor* hub)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _hub = hub;
    }
    // Waits until `done` holds (called under the lock); false after 20 s.
    template <typename F> bool waitFor(F done)
    {
        // The condition runs with the mutex held, so it may read the fields directly but must not
        // call collectorUpdates(), which would lock the same non-recursive mutex again.
        std::unique_lock<std::mutex> guard(_mutex);
        return _event.wait_for(guard, 20s, [&] { return done(); });
    }
    int collectorUpdates()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _collectorUpdates;
    }

    std::string portA, portB, voltage;
    // Guards the hub pointer, the counters and the recorded lists below, which the hub's
    // notifications write and the tests read.
    std::mutex _mutex;
    std::condition_variable _event;
    VeskSensor* _hub = nullptr;
    int _valueUpdates = 0;
    int _collectorUpdates = 0;
    std::vector<JsonHttpdDeviceInfo::Sensor> _last;
    std::vector<std::string> _names;
};

class HubTest : public SensorSim {
protected:
    // Creates the hub; the device reads the records inside its notifications.
    void startHub(SensorThresholds thresholds = SensorThresholds {})
    {
        _hub = std::make_unique<VeskSensorSmartSocketAtTiny24>(&_device, thresholds);
        _device.attach(_hub.get());
    }
    void stopHub()
    {
        // Detaching first waits for a running notification and keeps later ones from asking a hub
        // that is being destroyed.
        _device.attach(nullptr);
        _hub.reset();
    }
    void TearDown() override
    {
        // The hub still uses the simulated bus, so it goes before the base class cleans up. Tests
        // that have already stopped it are fine, as resetting an empty pointer does nothing.
        stopHub();
        SensorSim::TearDown();
    }
    // Waits for `cycles` more collector notifications (one per cycle without
    // a real-time sensor).
    bool waitCycles(int cycles)
    {
        // The first notification counted may end a cycle that began before the caller's last
        // change, so one cycle is not proof that the change was seen. Tests that need a full cycle
        // after a change ask for at least two.
        int target = _device.collectorUpdates() + cycles;
        return _device.waitFor([&] { return _device._collectorUpdates >= target; });
    }
    // Whether a scan has found no chip at `address`.
    bool scanMissed(int address)
    {
        // A 'Q' transfer is a scan's probe. The whole log is searched, so the answer says
        // something about a removed chip only if it was present from before the hub started.
        for (const Transfer& t : transfers(address))
            if (t.kind == 'Q' && !t.ok)
                return true;
        return false;
    }
    static std::vector<std::string> types(const std::vector<JsonHttpdDeviceInfo::Sensor>& records)
    {
        std::vector<std::string> names;
        for (const auto& r : records)
            names.push_back(r.Type);
        return names;
    }

    RecordingDevice _device;
    // Declared after the device, so it is destroyed before it; the hub holds a pointer to the
    // device.
    std::unique_ptr<VeskSensorSmartSocketAtTiny24> _hub;
};

TEST_F(HubTest, ScanFindsTheChipsInProbeTableOrder)
{
    std::vector<int> found;
    startHub();
    VeskSensorSmartSocketAtTiny24* hub = _hub.get();
    for (int address : { 0x29, 0x77, 0x76, 0x61, 0x40, 0x20, 0x45 })
        present(address);
    int32_t before = Configuration::getInstance()->getTimestamp();
    ASSERT_EQ(0, hub->detectSensorType(found));
    // The results are type numbers, not addresses, and keep the probe order instead of being
    // sorted.
    EXPECT_EQ((std::vector<int> { 16, 2, 3, 4, 8, 11, 1 }), found);
    EXPECT_GE(Configuration::getInstance()->getTimestamp(), before);

    ASSERT_EQ("ok\n", ctl("funcs 1 0"));
    ASSERT_EQ(0, hub->detectSensorType(found));
    EXPECT_TRUE(found.empty()) << "every probe gives -4";

    setenv("VESK_ROOT", (_root->dir() + "/missing").c_str(), 1);
    // The list starts with an entry to show that a failed scan clears it and does not leave an old
    // result behind.
    found = { 7 };
    EXPECT_EQ(-1, hub->detectSensorType(found));
    EXPECT_TRUE(found.empty());
    setenv("VESK_ROOT", _root->dir().c_str(), 1);
}

TEST_F(HubTest, ReadsBothChipsAndReportsOnlyChanges)
{
    present(0x76);
    present(0x40);
    chip(0x76, "set temperature 20");
    chip(0x40, "set temperature 30");
    SensorThresholds thresholds;
    thresholds.temperature = 1.0;
    thresholds.humidity = 5.0;
    thresholds.pressure = 100.0;
    startHub(thresholds);

    ASSERT_TRUE(_device.waitFor([&] { return _device._last.size() == 2; }));
    {
        std::lock_guard<std::mutex> guard(_device._mutex);
        EXPECT_EQ((std::vector<std::string> { "HTU21D", "BME280" }), types(_device._last));
        const auto& bme = _device._last[1];
        EXPECT_EQ((std::vector<std::string> { SensorTextIdConst::temperature, SensorTextIdConst::humidity,
                      SensorTextIdConst::pressure }),
            bme.Desc);
        EXPECT_NEAR(20.0, bme.Values[0], 0.011);
    }
    // Stable values: cycles go by with collector calls but no value updates.
    ASSERT_TRUE(waitCycles(2));
    int updates;
    {
        std::lock_guard<std::mutex> guard(_device._mutex);
        updates = _device._valueUpdates;
    }
    ASSERT_TRUE(waitCycles(2));
    {
        std::lock_guard<std::mutex> guard(_device._mutex);
        EXPECT_EQ(updates, _device._valueUpdates);
    }
    chip(0x76, "set temperature 20.9"); // within the threshold: no change
    ASSERT_TRUE(waitCycles(2));
    {
        std::lock_guard<std::mutex> guard(_device._mutex);
        EXPECT_EQ(updates, _device._valueUpdates);
    }
    // 21.5 is 1.5 from the stored 20. Had the 20.9 reading been stored, the move would be only 0.6
    // and no notification would come.
    chip(0x76, "set temperature 21.5");
    ASSERT_TRUE(_device.waitFor([&] { return _device._valueUpdates > updates; }));
    std::lock_guard<std::mutex> guard(_device._mutex);
    // The names taken in the last notification list only the sensor that changed, so the steady
    // HTU21D is missing.
    EXPECT_EQ(std::vector<std::string> { SensorNameConst::bme280 }, _device._names);
}

TEST_F(HubTest, AChangedSetRebuildsEveryObjectAFailingChipOnlyItself)
{
    present(0x76);
    present(0x40);
    startHub();
    ASSERT_TRUE(_device.waitFor([&] { return _device._last.size() == 2; }));
    ASSERT_TRUE(waitCycles(1));
    // Creating a BME280 object reads its chip id register 0xD0, so a growing count of these writes
    // means that the object was created again.
    size_t bmeInits = writesStartingWith(0x76, { 0xD0 });
    ASSERT_GE(bmeInits, 1u);

    // HTU21 answers wrongly: only its object is replaced, the BME280 stays.
    chip(0x40, "fault crc");
    ASSERT_TRUE(_device.waitFor([&] { return _device._last.size() == 1; }));
    chip(0x40, "fault none");
    ASSERT_TRUE(_device.waitFor([&] { return _device._last.size() == 2; }));
    EXPECT_EQ(bmeInits, writesStartingWith(0x76, { 0xD0 })) << "BME280 object kept";

    // The HTU21 disappears: the set changed, so the BME280 is created anew.
    present(0x40, false);
    ASSERT_TRUE(_device.waitFor([&] { return _device._last.size() == 1; }));
    // The single reading may already come from the failed HTU21 read, before a scan has noticed
    // the smaller set, so one more cycle is awaited.
    ASSERT_TRUE(waitCycles(1));
    EXPECT_GT(writesStartingWith(0x76, { 0xD0 }), bmeInits);
    std::lock_guard<std::mutex> guard(_device._mutex);
    EXPECT_EQ(std::vector<std::string> { "BME280" }, types(_device._last));
}

TEST_F(HubTest, WithoutChipsTheDeviceIsToldOnlyWhenTheCountChanges)
{
    present(0x76);
    startHub();
    ASSERT_TRUE(_device.waitFor([&] { return _device._last.size() == 1; }));
    // The cycle under way when the chip goes may still tell the device, with
    // an empty list: a reading before it went raised the change flag, the
    // later ones failed. The count drops in the cycle whose scan misses the
    // chip; once the next cycle reaches the collectors, that one has told the
    // device. From then on, with no chip left, nothing more is told.
    present(0x76, false);
    ASSERT_TRUE(waitUntil([&] { return scanMissed(0x76); }, 20s));
    ASSERT_TRUE(waitCycles(2));
    int updates;
    {
        std::lock_guard<std::mutex> guard(_device._mutex);
        EXPECT_TRUE(_device._last.empty());
        updates = _device._valueUpdates;
    }
    ASSERT_TRUE(waitCycles(3));
    {
        std::lock_guard<std::mutex> guard(_device._mutex);
        EXPECT_EQ(updates, _device._valueUpdates);
    }
    // Deleting the hub tells the device once more, with no readings left.
    _device.attach(nullptr);
    _hub.reset();
    // Taken only after the hub is gone: its last notification needs this mutex, and holding it
    // across reset() would block that call.
    std::lock_guard<std::mutex> guard(_device._mutex);
    EXPECT_EQ(updates + 1, _device._valueUpdates);
}

TEST_F(HubTest, TwoInaChipsKeepTheirObjectsAndAnUnknownChipStillCounts)
{
    present(0x41);
    present(0x42);
    present(0x61);
    startHub();
    // Three chips are present but only two readings are expected, since the one at 0x61 gets no
    // sensor object.
    ASSERT_TRUE(_device.waitFor([&] { return _device._last.size() == 2; }));
    ASSERT_TRUE(waitCycles(3));
    // Register 0x05 is written when an INA219 object is set up. Still one write after three cycles
    // shows that three chips found against two objects is not taken for a changed set.
    EXPECT_EQ(1u, writesStartingWith(0x41, { 0x05 })) << "calibrated once: never re-created";
    EXPECT_EQ(1u, writesStartingWith(0x42, { 0x05 }));
    {
        std::lock_guard<std::mutex> guard(_device._mutex);
        EXPECT_EQ((std::vector<std::string> { "INA219_41h", "INA219_42h" }), types(_device._last));
    }
    // The chip without an object is part of the compared set all the same, so its removal rebuilds
    // the other two.
    present(0x61, false);
    ASSERT_TRUE(waitCycles(2));
    EXPECT_EQ(2u, writesStartingWith(0x41, { 0x05 })) << "the set changed: every object anew";
    EXPECT_EQ(2u, writesStartingWith(0x42, { 0x05 }));
}

TEST_F(HubTest, ARealTimeSensorIsReportedEverySecond)
{
    present(0x29);
    startHub();
    ASSERT_TRUE(_device.waitFor([&] { return _device._collectorUpdates >= 12; }));
    // Stopped, so that its scans and notifications are counted at one moment:
    // each scan is followed by six notifications, the last scan by up to six.
    stopHub();
    size_t scans = 0;
    // No chip sits at 0x20, but each scan probes it once, so its probes count the scans.
    for (const Transfer& t : transfers(0x20))
        scans += t.kind == 'Q';
    const size_t notifications = static_cast<size_t>(_device.collectorUpdates());
    // With 12 notifications at most 12 / 6 + 1 = 3 scans are allowed; the extra one is a scan
    // whose notifications were cut short by the stop.
    EXPECT_LE(scans, notifications / 6 + 1) << notifications << " notifications: six per scan";
    std::lock_guard<std::mutex> guard(_device._mutex);
    ASSERT_EQ(1u, _device._last.size());
    EXPECT_EQ("VL53L0X", _device._last[0].Type);
}

TEST_F(HubTest, OutputSettersReachTheirSensors)
{
    _device.portA = R"({"A1":"true"})";
    _device.voltage = "3.3";
    present(0x20);
    present(0x60);
    startHub();
    ASSERT_TRUE(_device.waitFor([&] { return _device._last.size() == 2; }));
    // A1 is bit 1 of port A, so the value is 0x02. The settings are filled in before startHub()
    // because they are fetched when the object is created.
    EXPECT_EQ(1u, writesStartingWith(0x20, { 0x12, 0x02 })) << "the factory passes the settings";
    _hub->setMCP4725Ouput();
    // 3.3 V is full scale, 0xFFF, sent left-aligned in two bytes as 0xFF 0xF0. A count of one also
    // shows that creating the object had not written it.
    EXPECT_EQ(1u, writesStartingWith(0x60, { 0x40, 0xFF, 0xF0 }));
    _device.portA = R"({"A1":"false","A2":"true"})";
    _hub->setMCP23017Ouput();
    // A1 is now off and A2, bit 2, is on: 0x04 and not 0x06, so the old bit is cleared.
    EXPECT_EQ(1u, writesStartingWith(0x20, { 0x12, 0x04 }));
}

TEST_F(HubTest, ValueKeysPerSensorName)
{
    using T = SensorTextIdConst;
    using N = SensorNameConst;
    // Five keys are listed here, although a BME680 reading itself holds six values.
    EXPECT_EQ(5u, VeskSensorSmartSocketAtTiny24::getValueKeys(N::bme680).size());
    EXPECT_EQ(T::co2, VeskSensorSmartSocketAtTiny24::getValueKeys(N::bme680).back());
    EXPECT_EQ((std::vector<std::string> { T::humidity, T::temperature }),
        VeskSensorSmartSocketAtTiny24::getValueKeys(N::ezoHum));
    EXPECT_EQ(4u, VeskSensorSmartSocketAtTiny24::getValueKeys(N::ina219_42h).size());
    // A known name without keys and an unknown name both give an empty list, so callers cannot
    // tell them apart by this.
    EXPECT_TRUE(VeskSensorSmartSocketAtTiny24::getValueKeys(N::sgp40).empty());
    EXPECT_TRUE(VeskSensorSmartSocketAtTiny24::getValueKeys("nothing").empty());
}

} // namespace

namespace {

TEST_F(HubTest, TheChipAt0x44AlternatesDriversUntilOneAnswers)
{
    // The selection lives in a singleton and outlasts each test. Starting from false makes the hub
    // try the driver that gets no valid answer first, so that it has to switch.
    Configuration::getInstance()->setShtSelect(false);
    present(0x44);
    chip(0x44, "chip sht4x");
    startHub();
    ASSERT_TRUE(_device.waitFor([&] { return _device._last.size() == 1; }));
    {
        std::lock_guard<std::mutex> guard(_device._mutex);
        EXPECT_EQ(std::vector<std::string> { "SHT40D" }, types(_device._last));
    }
    // The flag stays on the driver that answered, which is the SHT40D one.
    EXPECT_TRUE(Configuration::getInstance()->getShtSelect());
    // Stopped before the flag is put back, so that a running cycle cannot change it again for the
    // tests that follow.
    stopHub();
    Configuration::getInstance()->setShtSelect(false);
}

} // namespace
