#ifndef VESK_RESTFUL_SMSHANDLER_H
#define VESK_RESTFUL_SMSHANDLER_H

#include "restful/OwnerMessageHandler.h"

#include <atomic>

// A failure notification was given and no success has followed yet.
extern std::atomic<bool> gSmsFailed;

// Sends one SMS to the account owner through the cloud.
class SMSHandler : public OwnerMessageHandler {
public:
    using OwnerMessageHandler::OwnerMessageHandler;

    std::string getPath() override;
    int processJson(const std::string& reply) override;
    bool getJson(std::string& body) override;

    void setMessage(const std::string& message) { _message = message; }

private:
    std::string _phoneNumbers;
    std::string _message;
};

#endif
