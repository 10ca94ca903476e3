#ifndef VESK_TESTS_HTTPD_VESKHTTPDFIXTURE_H
#define VESK_TESTS_HTTPD_VESKHTTPDFIXTURE_H

#include "HttpTestClient.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// veskHttpd on free ports under a fresh root holding the fixture portal and
// a certificate made for the test, with the private bus and the manager.
class VeskHttpdFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the daemon ("--start" unless other arguments are given) and
    // waits until the plain port answers (when expectServing).
    void startDaemon(const std::vector<std::string>& args = { "--start" }, bool expectServing = true);
    void setItem(int id, const std::string& key, const std::string& value);
    std::string itemValue(int id);
    void raiseSignal(int id);
    int signalCount(int id);
    // Logs in and returns the token ("" when refused).
    std::string login(const std::string& user, const std::string& password);

    HttpReply get(const std::string& path, const std::map<std::string, std::string>& headers = {})
    {
        return httpRequest(httpPort, "GET", path, headers);
    }
    HttpReply getSecure(const std::string& path, const std::map<std::string, std::string>& headers = {})
    {
        return httpRequest(httpsPort, "GET", path, headers, "", true);
    }
    HttpReply post(const std::string& path, const std::string& body,
        const std::map<std::string, std::string>& headers = {})
    {
        return httpRequest(httpPort, "POST", path, headers, body);
    }

    PrivateBus* bus = nullptr;
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<ChildProcess> daemon;
    std::unique_ptr<ReservedPorts> ports;
    int httpPort = 0;
    int httpsPort = 0;
    std::vector<std::pair<std::string, std::string>> env;
};

#endif
