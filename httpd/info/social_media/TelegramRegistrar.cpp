/*
 * Queues a registration in a fixed order: look for the user in the registered list, then in the
 * pending list, store the request, switch Telegram on and signal the bridge. Each step that fails
 * or finds the user ends the call, so the later ones run only for a new user.
 */
#include "httpd/info/social_media/TelegramRegistrar.h"

#include "central/DbusManagerClient.h"
#include "central/SocialMediaInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"

#include <algorithm>
#include <vector>

namespace {

// User IDs are compared byte for byte, so "Ann" and "ann" are two users; an empty list gives
// false.
bool listHolds(const std::vector<JsonTelegram::JsonTelegramToken>& list, const std::string& userId)
{
    return std::any_of(list.begin(), list.end(),
        [&userId](const JsonTelegram::JsonTelegramToken& token) { return token.userId == userId; });
}

} // namespace

TelegramRegistrar::Outcome TelegramRegistrar::registerUser(
    DbusManagerClient* client, const std::string& userId, const std::string& request)
{
    SocialMediaInfoStore* store = client->getSocialMediaInfoStore();
    std::vector<JsonTelegram::JsonTelegramToken> registered;
    store->getTelegramUserTokenList(registered);
    // The registered list is checked first, so a user found in both lists is reported as
    // AlreadyRegistered.
    if (listHolds(registered, userId))
        return AlreadyRegistered;
    std::vector<JsonTelegram::JsonTelegramToken> pending;
    store->getTelegramPendingUserTokenList(pending);
    if (listHolds(pending, userId))
        return AlreadyPending;

    VESK_LOG_INFO("usrId=[%s]\n", LogText::escape(userId).c_str());
    // The request goes first: when it cannot be stored, nothing is switched
    // on and the bridge is not woken for a request that is not there.
    if (store->setTelegramTokenRegister(request) != 0) {
        VESK_LOG_ERROR("telegramRegister: the request could not be stored\n");
        return NotStored;
    }
    // Done before the signal, so the switch has been set by the time the bridge is told to look
    // for the request.
    store->setTelegramEnabled(true);
    VESK_LOG_INFO("send signal telegramRegister\n");
    client->signalRequestTelegramRegister();
    return Queued;
}
