// Registration of the hub, association and removal of Telegram users, and
// the queue that sends them one at a time.
#include "socialmedia/TelegramUpdater.h"

#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/Logger.h"
#include "common/RegexUtils.h"
#include "records/JsonReturnCode.h"
#include "records/JsonTelegramRegistration.h"

#include <algorithm>

namespace {

using TokenList = std::vector<JsonTelegram::JsonTelegramToken>;

// The comparison is exact, case included, and an empty list holds nobody. The register and
// unregister handlers both consult it before queuing, and the request methods use it so that a
// user is not appended twice.
bool holdsUser(const TokenList& list, const std::string& userId)
{
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.userId == userId; });
}

// A user id or token that could never go into a request header.
bool unsendable(const std::string& text)
{
    // The unsigned char parameter matters: where plain char is signed, a UTF-8 byte such as 0xC3
    // would be negative and count as below 0x20, but here it is 195 and passes. Empty text passes
    // too, which removals need, because their operation carries no token.
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Only the id and a placeholder name are set. The entry stands in until getAssociatedUserTokens
// replaces the whole list with the one the service sends.
void appendNewUser(TokenList& list, const std::string& userId)
{
    JsonTelegram::JsonTelegramToken entry;
    entry.userId = userId;
    entry.name = "New user";
    list.push_back(entry);
}

} // namespace

// Turns the registration text in the store into a queued operation; the service itself is
// contacted later, from handleTokenQueue. The return value is 0 on every path, so it does not tell
// whether anything was queued.
int TelegramUpdater::onRequestTelegramRegister(int /*signalId*/)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    std::string text;
    social->getTelegramTokenRegister(text);
    JsonTelegramRegistration registration;
    // The handler's last step leaves an empty text behind, so a signal raised with nothing pending
    // ends here.
    if (text.empty() || registration.parse(text) != 0)
        return 0;
    TokenList users;
    if (social->getTelegramUserTokenList(users) != 0)
        return 0;
    // A user already associated is not registered again. Like the other early returns, this one
    // leaves the request text in the store.
    if (holdsUser(users, registration.getUserId()))
        return 0;
    TokenOperation operation;
    // Operation 0 covers both registering the hub and adding a user. Which of the two it becomes
    // is decided when it reaches the front of the queue, not here.
    operation.operation = 0;
    operation.telegramToken = registration.getTelegramToken();
    operation.userId = registration.getUserId();
    operation.email = registration.getEmail();
    _tokenQueue.push_back(operation);
    savePendingTokenList();
    // Before the REST side has started, the operation just waits in the queue and no timer is set
    // here.
    if (_restfulStarted)
        getTimerInfoStore()->startTimeout(TIMER_ID_TIMEOUT_TOKEN_QUEUE, 1000);
    // The request is cleared only once its operation is in the queue; clearing it earlier could
    // lose a request that was never queued.
    social->setTelegramTokenRegister("");
    return 0;
}

// Queues a removal, provided the user is in the stored list. Whether that means dropping one user
// or unregistering the whole hub depends on the user's role, which handleTokenQueue looks up when
// the operation's turn comes.
int TelegramUpdater::onRequestTelegramUnregister(int /*signalId*/)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    std::string userId;
    social->getTelegramTokenUnregister(userId);
    if (userId.empty())
        return 0;
    TokenList users;
    social->getTelegramUserTokenList(users);
    if (!holdsUser(users, userId))
        return 0;
    TokenOperation operation;
    // Any value other than 0 is handled as a removal. The token stays empty because the removal
    // requests identify the user by id alone.
    operation.operation = 1;
    operation.userId = userId;
    _tokenQueue.push_back(operation);
    social->setTelegramTokenUnregister("");
    if (_restfulStarted)
        getTimerInfoStore()->startTimeout(TIMER_ID_TIMEOUT_TOKEN_QUEUE, 1000);
    return 0;
}

// Sends at most one operation per call, always the one at the front, so operations reach the
// service in the order they were queued. An operation that must be retried holds back those behind
// it.
void TelegramUpdater::handleTokenQueue()
{
    // Refused for its own content, an operation would be refused on every
    // pass: it is dropped, and the ones behind it go on.
    while (!_tokenQueue.empty()
        && (unsendable(_tokenQueue.front().userId) || unsendable(_tokenQueue.front().telegramToken))) {
        VESK_LOG_ERROR("Dropped a Telegram operation for [%s]: a control character\n",
            forLog(_tokenQueue.front().userId).c_str());
        priority("TextId_bot_0008");
        _tokenQueue.pop_front();
        savePendingTokenList();
    }
    if (_tokenQueue.empty())
        return;
    // Taken as a copy, so the strings handed to the request methods do not depend on the front
    // element staying in place while a request runs.
    const TokenOperation operation = _tokenQueue.front();
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    // The request methods share one convention. 0 means the service's answer was dealt with and -2
    // that the operation was given up, and both remove it from the queue; -1 keeps it at the front
    // for a later call.
    bool consume = false;
    if (operation.operation == 0) {
        std::string authen;
        // The authentication text tells whether the hub is registered. With none stored, the first
        // user registers the hub itself; once registerTelegram has stored it, the next user goes
        // through addUser instead.
        social->getTelegramAuthen(authen);
        if (authen.empty()) {
            std::string email;
            std::string password;
            getUserInfoStore()->getUser(email, password);
            int result = registerTelegram(operation.userId, operation.telegramToken, email);
            if (result == 0)
                priority("TextId_bot_0001");
            consume = result == 0 || result == -2;
        } else {
            int result = addUser(operation.userId, operation.telegramToken);
            if (result == 0)
                priority("TextId_bot_0005");
            consume = result == 0 || result == -2;
        }
    } else {
        TokenList users;
        social->getTelegramUserTokenList(users);
        auto user = std::find_if(
            users.begin(), users.end(), [&](const auto& entry) { return entry.userId == operation.userId; });
        if (user == users.end()) {
            // The user left the list meanwhile: nothing to remove, and the
            // queue must not wait on it.
            consume = true;
        } else if (RegexUtils::equalsIgnoreCase(user->role, "Owner")) {
            // Removing the owner unregisters the hub and clears the whole user list, while
            // removing anyone else takes out just that user.
            int result = unregisterTelegram(operation.userId);
            if (result == 0) {
                priority("TextId_bot_0002");
                notice("TextId_notify_011", "Deleted the device on Telegram successfully");
            }
            consume = result == 0 || result == -2;
        } else {
            int result = removedUser(operation.userId);
            if (result == 0)
                priority("TextId_bot_0006");
            consume = result == 0 || result == -2;
        }
    }
    if (consume && !_tokenQueue.empty()) {
        _tokenQueue.pop_front();
        savePendingTokenList();
    }
}

// Rewrites the stored list from the whole queue, so it has to be called after a push or a pop, and
// an empty queue stores an empty list.
void TelegramUpdater::savePendingTokenList()
{
    TokenList list;
    for (const auto& operation : _tokenQueue) {
        JsonTelegram::JsonTelegramToken entry;
        entry.userId = operation.telegramToken;
        list.push_back(entry);
    }
    getSocialMediaInfoStore()->setPendingTelegramTokenList(list);
}

// Registers the hub with its first user. It returns 0 once the service has answered with a
// readable code, refusals included, so a refused registration is not sent again. A blocked hub, a
// failed request, an unreadable reply or a failed store gives -1 and keeps the operation queued.
int TelegramUpdater::registerTelegram(
    const std::string& userId, const std::string& token, const std::string& email)
{
    VESK_LOG_INFO("TelegramUpdater::registerTelegram\n");
    if (_blocked) {
        priority("TextId_bot_0007");
        return -1;
    }
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    std::string defaultUrl;
    social->getTelegramUrl(defaultUrl);
    // A stored address replaces _host and is published as the current one; an empty one leaves
    // _host as it was.
    if (!defaultUrl.empty()) {
        _host = defaultUrl;
        social->setTelegramCurUrl(_host);
    }
    if (userId.empty() || token.empty()) {
        priority("TextId_bot_0008");
        VESK_LOG_ERROR("registerTelegram::Empty Token\n");
        return -2;
    }
    SystemInfoStore* system = getSystemInfoStore();
    std::string hardwareId;
    system->getHardwareId(hardwareId);
    std::string typeName;
    system->getDeviceTypeName(typeName);
    std::string fee;
    system->getFee(fee);
    if (fee.empty())
        fee = "fee";
    // All the data travels in the headers and the body is an empty JSON object. This is why
    // handleTokenQueue drops ids and tokens with control characters before they get this far.
    std::map<std::string, std::string> headers = { { "deviceID", hardwareId }, { "deviceType", typeName },
        { "tokenId", token }, { "telegramId", userId }, { "emailID", email }, { "cipherType", "AES-128" },
        { "hblob", encryptTokenHex(hardwareId) }, { "softwareVersion", "1.0.0" }, { "hwSubscription", fee } };
    std::string body = "{}";
    std::string reply;
    if (request("POST", "/device/register", body, headers, reply) != 0) {
        VESK_LOG_INFO("registerTelegram: Could not connect to Resource\n");
        return -1;
    }
    VESK_LOG_INFO(
        "registerTelegram::token_id=[%s] and resp=[%s]\n", masked(token).c_str(), replyForLog(reply).c_str());
    JsonReturnCode code;
    if (code.parse(reply) != 0) {
        VESK_LOG_INFO("registerTelegram: Could not Parse Json\n");
        return -1;
    }
    if (code.getReturnCode() == 1) {
        // On code 1 the name field of the reply carries the authentication text rather than a
        // description.
        const std::string authen = code.getReturnCodeName();
        if (authen.size() <= 31)
            return 0;
        // Not stored, the registration has not taken place: it stays queued.
        if (social->setTelegramAuthen(authen) != 0) {
            VESK_LOG_ERROR("registerTelegram: the authentication text was not stored\n");
            return -1;
        }
        notice("TextId_notify_004", "Registered the device on Telegram successfully");
        // Until the flag is set again, getAssociatedUserTokens makes no request.
        _bearerTokenValid = false;
        TokenList users;
        social->getTelegramUserTokenList(users);
        // The user is entered locally at once, so a removal request can find the id before the
        // list is next fetched from the service.
        if (!holdsUser(users, userId)) {
            appendNewUser(users, userId);
            social->setTelegramTokenList(users);
        }
        getTimerInfoStore()->startTimeout(TIMER_ID_TIMEOUT_REGISTERED, 1000);
        system->setDeviceRegister(true);
        return 0;
    }
    VESK_LOG_INFO("Error registering [%s].", replyForLog(reply).c_str());
    // The code only selects which notice is shown; every case ends in the same return of 0.
    switch (code.getReturnCode()) {
    case 30:
        priority("TextId_bot_0007");
        notice("TextId_notify_003",
            "Coud not register the device on Telegram, Please recheck your token and user Id");
        break;
    case 20:
        notice("TextId_notify_008", "The maximum number of devices allowed by your account");
        break;
    case 21:
        notice("TextId_notify_009", "The maximum number of users allowed by your account");
        break;
    default:
        notice("TextId_notify_003",
            "Could not register the device on Telegram, Please recheck your token and user Id");
        break;
    }
    signalShowErrorNotificationOnLed();
    return 0;
}

// Adds a further user to a hub that is already registered. Without a stored bearer token it
// returns -1, so the operation waits in the queue until there is one.
int TelegramUpdater::addUser(const std::string& userId, const std::string& token)
{
    VESK_LOG_INFO("TelegramUpdater::addUser\n");
    // Returning -2 drops the operation while blocked, whereas registerTelegram returns -1 there
    // and keeps it.
    if (_blocked) {
        priority("TextId_bot_0007");
        return -2;
    }
    std::string hardwareId;
    getSystemInfoStore()->getHardwareId(hardwareId);
    if (hardwareId.empty())
        return -2;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    std::string bearer;
    social->getTelegramToken(bearer);
    if (bearer.empty())
        return -1;
    std::map<std::string, std::string> headers = { { "bearerToken", bearer }, { "tokenId", token },
        { "deviceID", hardwareId }, { "telegramId", userId } };
    std::string body = "{}";
    std::string reply;
    if (request("POST", "/device/oauth/addUser", body, headers, reply) != 0) {
        VESK_LOG_INFO("addUser: Can't connect to Resource\n");
        return -1;
    }
    VESK_LOG_INFO(
        "addUser::token_id=[%s] and resp=[%s]\n", masked(token).c_str(), replyForLog(reply).c_str());
    JsonReturnCode code;
    if (code.parse(reply) != 0) {
        VESK_LOG_INFO("addUser: Can't Parse Json\n");
        return -1;
    }
    // Read before the code is examined, because both the success and the refusal path below write
    // the list back.
    TokenList users;
    social->getTelegramUserTokenList(users);
    if (code.getReturnCode() == 1) {
        if (!holdsUser(users, userId))
            appendNewUser(users, userId);
        social->setTelegramTokenList(users);
        notice("TextId_notify_001", "Added a user on Telegram successfully ");
        return 0;
    }
    // Code 3 discards the bearer token and leaves the operation queued, so that a later call can
    // send it again.
    if (code.getReturnCode() == 3) {
        dropBearerToken();
        return -1;
    }
    VESK_LOG_INFO("Error registering [%s].", replyForLog(reply).c_str());
    // The index advances only when nothing was erased, since erasing moves the next entry into the
    // same place. With ids A, B, B, C and B to remove, erasing index 1 leaves A, B, C, and index 1
    // is tested again, so the second B goes too.
    for (size_t i = 0; i < users.size();) {
        if (users[i].userId == userId) {
            VESK_LOG_INFO(
                "Found token %s in queue. Erasing %d\n", forLog(userId).c_str(), static_cast<int>(i));
            users.erase(users.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    social->setTelegramTokenList(users);
    notice("TextId_notify_002", "Could not add a user on Telegram, Please recheck your token and user Id");
    return 0;
}

// Takes one user other than the owner off the hub, first at the service and then in the stored
// list. An empty user or hardware id gives -2, as repeating the request would not help.
int TelegramUpdater::removedUser(const std::string& userId)
{
    VESK_LOG_INFO("TelegramUpdater::removedUser\n");
    if (userId.empty()) {
        VESK_LOG_ERROR("Empty Token\n");
        return -2;
    }
    std::string hardwareId;
    getSystemInfoStore()->getHardwareId(hardwareId);
    if (hardwareId.empty())
        return -2;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    std::string bearer;
    social->getTelegramToken(bearer);
    if (bearer.empty())
        return -1;
    std::map<std::string, std::string> headers
        = { { "bearerToken", bearer }, { "deviceID", hardwareId }, { "telegramId", userId } };
    std::string body = "{}";
    std::string reply;
    if (request("POST", "/device/oauth/removeUser", body, headers, reply) != 0) {
        VESK_LOG_INFO("removedUser: Can't connect to Resource\n");
        return -1;
    }
    VESK_LOG_INFO(
        "removedUser:token_id=[%s] and  resp=[%s]\n", forLog(userId).c_str(), replyForLog(reply).c_str());
    JsonReturnCode code;
    if (code.parse(reply) != 0) {
        VESK_LOG_INFO("removedUser: Can't Parse Json with device_id=[%s],token=[%s] and bearerToken=[%s] \n",
            forLog(hardwareId).c_str(), forLog(userId).c_str(), masked(bearer).c_str());
        return -1;
    }
    if (code.getReturnCode() == 3) {
        dropBearerToken();
        return -1;
    }
    // Read after the request rather than before, so changes made to the list while the request ran
    // are not overwritten by an older copy.
    TokenList users;
    social->getTelegramUserTokenList(users);
    for (size_t i = 0; i < users.size();) {
        if (users[i].userId == userId) {
            VESK_LOG_INFO("Erase %s", forLog(userId).c_str());
            users.erase(users.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    social->setTelegramTokenList(users);
    notice("TextId_notify_010", "Removed a user on Telegram successfully");
    return 0;
}

// Takes the whole hub off the service and then forgets everything tied to the registration. The
// local state is left alone until a reply has been parsed, so a failed connection can be retried
// with the same bearer token.
int TelegramUpdater::unregisterTelegram(const std::string& userId)
{
    VESK_LOG_INFO("TelegramUpdater::unregisterTelegram\n");
    std::string hardwareId;
    getSystemInfoStore()->getHardwareId(hardwareId);
    if (hardwareId.empty())
        return -2;
    if (userId.empty()) {
        VESK_LOG_ERROR("Empty user_id\n");
        return -2;
    }
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    std::string bearer;
    social->getTelegramToken(bearer);
    if (bearer.empty())
        return -1;
    std::map<std::string, std::string> headers
        = { { "bearerToken", bearer }, { "deviceID", hardwareId }, { "telegramId", userId } };
    std::string body = "{}";
    std::string reply;
    if (request("POST", "/device/unregister", body, headers, reply) != 0) {
        VESK_LOG_INFO("unregisterTelegram: Can't connect to Resource\n");
        return -1;
    }
    VESK_LOG_INFO("unregisterTelegram:token_id=[%s] and  resp=[%s]\n", forLog(userId).c_str(),
        replyForLog(reply).c_str());
    JsonReturnCode code;
    if (code.parse(reply) != 0) {
        VESK_LOG_INFO("unregisterTelegram: Can't Parse Json with device_id=[%s],token=[%s] \n",
            forLog(hardwareId).c_str(), forLog(userId).c_str());
        return -1;
    }
    if (code.getReturnCode() == 3) {
        dropBearerToken();
        return -1;
    }
    TokenList users;
    // The entries are not used. A failed read stops here, before anything is cleared, and the
    // operation stays queued.
    if (social->getTelegramUserTokenList(users) != 0)
        return -1;
    social->setTelegramTokenList({});
    _bearerTokenValid = false;
    // With this text empty, the next queued registration goes through registerTelegram again
    // instead of addUser.
    social->setTelegramAuthen("");
    social->setTelegramToken("");
    social->setTelegramConfigId("");
    social->setMaxTelegram(0);
    social->setMaxWeather(0);
    getSystemInfoStore()->setDeviceRegister(false);
    return 0;
}

// Replaces the stored users with the service's list. A return of 0 does not prove a refresh: it
// also covers a bridge that is not ready, a missing id or token, and a reply that was not a list.
int TelegramUpdater::getAssociatedUserTokens()
{
    if (_blocked)
        return -1;
    if (!_restfulStarted || !_bearerTokenValid)
        return 0;
    std::string hardwareId;
    getSystemInfoStore()->getHardwareId(hardwareId);
    std::string bearer;
    getSocialMediaInfoStore()->getTelegramToken(bearer);
    if (hardwareId.empty() || bearer.empty())
        return 0;
    std::string body = "{}";
    std::string reply;
    if (request(
            "POST", "/device/oauth/getAssociatedUserTokens", body, tokenHeaders(hardwareId, bearer), reply)
        != 0) {
        VESK_LOG_INFO("updateInteractive: Can't connect to Resource\n");
        return -1;
    }
    JsonReturnCode code;
    // The reply is either a status or the list itself, so the status form is tried first. A status
    // ends the call, and any code but 1 also discards the bearer token.
    if (code.parse(reply) == 0) {
        if (code.getReturnCode() != 1)
            dropBearerToken();
        return 0;
    }
    TokenList users;
    // Covers both malformed JSON and entries of the wrong shape. In either case the stored list
    // stays as it was.
    try {
        users = nlohmann::json::parse(reply).get<TokenList>();
    } catch (const std::exception&) {
        VESK_LOG_ERROR("Invalid json from server resp=[%s]", forLog(reply).c_str());
        return 0;
    }
    // These ids are later sent as a header value, so one refused id rejects the whole list: with
    // three users and the second refused, none is stored.
    for (const auto& user : users)
        if (refusedForHeader("POST", user.userId))
            return -1;
    // This replaces rather than merges, so a user appended locally but absent from the service's
    // list disappears.
    getSocialMediaInfoStore()->setTelegramTokenList(users);
    return 0;
}
