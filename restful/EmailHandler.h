#ifndef VESK_RESTFUL_EMAILHANDLER_H
#define VESK_RESTFUL_EMAILHANDLER_H

#include "restful/OwnerMessageHandler.h"

#include <atomic>

// A failure notification was given and no success has followed yet.
extern std::atomic<bool> gEmailFailed;

// Sends one e-mail to the account owner through the cloud; the body is an
// HTML template filled with the message.
class EmailHandler : public OwnerMessageHandler {
public:
    using OwnerMessageHandler::OwnerMessageHandler;

    std::string getPath() override;
    int processJson(const std::string& reply) override;
    bool getJson(std::string& body) override;

    // The message, base64-encoded.
    void setMessage(const std::string& message) { _message = message; }
    // Base64 of the filled template; the message itself without a template.
    std::string buildEmailBody(const std::string& message);

private:
    std::string _recipientList;
    std::string _subject;
    std::string _message;
    std::string _attachment;
};

#endif
