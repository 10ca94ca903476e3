#ifndef VESK_TESTS_RESTFUL_RESTFULFIXTURE_H
#define VESK_TESTS_RESTFUL_RESTFULFIXTURE_H

#include "CloudMock.h"
#include "central/DbusManagerClient.h"
#include "restful/VeskHttpClient.h"
#include "support/BusClientTest.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// A hub on the private bus with an owner account, a factory identity and
// the default cloud URL pointing at the mock; the client under test runs in
// this process. Central timers only fire when a test fires them.
class RestfulFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Builds the client (which restores its session from the items).
    VeskHttpClient& startClient();
    // Online and registered against the mock: signals the internet coming up
    // until the hub registered, for at most waitLimit(); fails the test
    // otherwise.
    void registerHub();

    std::string item(int id);
    std::string itemKey(int id);
    std::string text(int id);
    std::string privateItem(int index) { return item(1200 + index); }
    bool journalHas(const std::string& entry);
    // Waits for the journal entry (signals, priority messages).
    bool waitJournal(const std::string& entry, int count = 1);
    // Starts a case of a table: the client's URLs (items 207, 208 and 204)
    // point at the primary mock under a tag of this case alone, and script
    // (its paths without the tag, each with a list of replies) becomes the
    // mock's script. A request the client gave up on in an earlier case
    // carries that case's tag and takes none of these replies. The last
    // reply of a path is not used up: it answers every later request of the
    // path in the case, so a poll of the client's own that comes in the
    // middle of the case leaves the call under test the reply it expects.
    // Returns the tag.
    std::string startCase(const nlohmann::json& script);
    // Waits until the mock recorded count requests of path.
    bool waitRequests(CloudMock& mock, const std::string& path, size_t count);
    bool timerArmed(int timerId);

    PrivateBus& bus() { return PrivateBus::shared(); }
    CloudPair& cloud() { return CloudPair::shared(); }

    std::unique_ptr<TestRoot> _root;
    std::unique_ptr<BusClient> _items;
    std::unique_ptr<VeskHttpClient> _client;
};

inline const char* const kPathToken = "/WebApiToken/deviceGetWebApiToken";
inline const char* const kPathRefresh = "/WebApiToken/deviceRefreshWebApiToken";
inline const char* const kPathNodes = "/DeviceManager/deviceGetNodesByEmail";
inline const char* const kPathRegister = "/DeviceManager/userRegisterDevice";
inline const char* const kPathStatus = "/DeviceManager/deviceGetMainStatus";
inline const char* const kPathConfigs = "/DeviceManager/deviceGetConfigs";
inline const char* const kPathUnregister = "/DeviceManager/userUnregisterDevice";
inline const char* const kPathEmail = "/DeviceManager/deviceSendEmail";
inline const char* const kPathSms = "/DeviceManager/deviceNotifySMS";

inline const char* const kManufacturerId = "M0123456789abcdef0123456789abcde";
inline const char* const kFactoryId = "F0123456789abcdef0123456789abcde";
inline const char* const kSerial = "SN00001234";
inline const char* const kCapabilities = "eyJjYXBhYmlsaXRpZXMiOltdfQ==";

#endif
