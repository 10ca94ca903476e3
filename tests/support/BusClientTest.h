#ifndef VESK_TESTS_SUPPORT_BUSCLIENTTEST_H
#define VESK_TESTS_SUPPORT_BUSCLIENTTEST_H

#include "central/DbusManagerClient.h"
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <string>

// A client of the manager service with the given app id. A failed call counts
// in errors instead of ending the test program.
class BusClient : public DbusManagerClient {
public:
    explicit BusClient(int appId = 0)
        : appId(appId)
    {
    }
    int getAppId() override { return appId; }
    void onServiceError() override { ++errors; }

    int appId;
    int errors = 0;
};

// A connected client on the process's private bus (PrivateBus::shared()).
// Before each test the manager runs and is reset; after it, no call may have
// failed. Set the client's app id in the derived fixture's constructor.
//
//   using MyStoreOnBusTest = BusClientTest;
//   TEST_F(MyStoreOnBusTest, Something) { client.setItem(...); EXPECT_EQ("x", itemValue(5)); }
class BusClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus = &PrivateBus::shared();
        ASSERT_TRUE(bus->startManager());
        bus->reset();
        ASSERT_EQ(1, client.connect());
    }
    void TearDown() override { EXPECT_EQ(0, client.errors); }

    std::string itemKey(int id)
    {
        std::string key;
        std::string value;
        client.getItem(id, key, value);
        return key;
    }
    std::string itemValue(int id)
    {
        std::string key;
        std::string value;
        client.getItem(id, key, value);
        return value;
    }

    PrivateBus* bus = nullptr;
    BusClient client;
};

#endif
