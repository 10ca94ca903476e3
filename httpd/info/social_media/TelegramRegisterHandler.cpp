/*
 * Turns a registration body into a return-code record. The body is parsed only to check it and to
 * find the user ID; the duplicate check, the storing and the signal are left to TelegramRegistrar,
 * whose outcome is translated into a code and a message. The method itself returns 0 on every
 * path.
 */
#include "httpd/info/social_media/TelegramRegisterHandler.h"

#include "common/Logger.h"
#include "common/veskEncry.h"
#include "httpd/info/social_media/TelegramRegistrar.h"
#include "records/JsonReturnCode.h"
#include "records/JsonTelegramRegistration.h"

int TelegramRegisterHandler::handlePost(const std::string& body, std::string& reply)
{
    if (body.empty())
        return 0;
    JsonReturnCode result;
    // The success result is set first, so the Queued case below has nothing left to do.
    result.setReturnCode(kReturnCodeOk);
    result.setReturnCodeName("");
    JsonTelegramRegistration registration;
    if (registration.parse(body) != 0) {
        VESK_LOG_ERROR("Can't parse token\n");
        result.setReturnCode(kReturnCodeRefused);
        // The refusal messages are sent as base64 text, so a client has to decode the name before
        // showing it.
        result.setReturnCodeName(veskEncry::base64Encode("Can't parse token"));
    } else if (registration.getUserId().empty()) {
        // The preset success code stands here: an empty user ID queues nothing.
        VESK_LOG_INFO("No tokenptr\n");
    } else {
        // The original body is passed on as the request text, so members that this handler does
        // not read are kept.
        switch (TelegramRegistrar::registerUser(_client, registration.getUserId(), body)) {
        case TelegramRegistrar::Queued:
            break;
        case TelegramRegistrar::AlreadyRegistered:
            result.setReturnCode(kReturnCodeRefused);
            result.setReturnCodeName(veskEncry::base64Encode("This UserId registered for the device"));
            break;
        case TelegramRegistrar::AlreadyPending:
            result.setReturnCode(kReturnCodeRefused);
            result.setReturnCodeName(veskEncry::base64Encode("This UserId is the same"));
            break;
        case TelegramRegistrar::NotStored:
            result.setReturnCode(kReturnCodeRefused);
            result.setReturnCodeName(veskEncry::base64Encode("Can't store token"));
            break;
        }
    }
    result.toJson(reply);
    return 0;
}
