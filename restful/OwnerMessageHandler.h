#ifndef VESK_RESTFUL_OWNERMESSAGEHANDLER_H
#define VESK_RESTFUL_OWNERMESSAGEHANDLER_H

#include "restful/DeviceCredentials.h"
#include "restful/VeskHttpBase.h"

#include <atomic>

class JsonMap;
class SocialMediaInfoStore;

// What the e-mail and SMS calls to the account owner share: the device's
// credentials, checked first and carried in the headers and the body, and a
// reply that counts the message sent or notifies a failure once until the
// next success.
class OwnerMessageHandler : public VeskHttpBase {
public:
    using VeskHttpBase::VeskHttpBase;

    bool validate() override;
    void updateHeader() override;

protected:
    struct Kind {
        const char* name; // of the handler, in the log
        int (SocialMediaInfoStore::*countSent)();
        const char* sentTextId;
        const char* sentText;
        const char* failedTextId;
        const char* failedText;
        std::atomic<bool>& failed; // a failure was notified since the last success
    };

    // emailID, deviceID, nodeAccessTokenHashType and nodeAccessTokenHash.
    void putIdentity(JsonMap& map) const;
    int settleReply(const std::string& reply, const Kind& kind);

    DeviceCredentials _credentials;
};

#endif
