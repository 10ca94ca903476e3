// The request writers of DbusManagerClient: the request text is always
// written; the request signal is raised only while the day's count is below
// its allowance, so no signal goes out until an allowance is set.
#include "central/DbusManagerClient.h"
#include "central/SocialMediaInfoStore.h"
#include "common/Logger.h"
#include "common/veskEncry.h"

namespace {
const int kSignalSendEmail = 1102;
const int kSignalSendSMS = 1103;
const int kSignalNotificationByTelegram = 1104;
const int kSignalReportEmail = 1105;
const int kSignalReportTelegram = 1106;
const int kSignalWeatherForcast = 1120;

// Whether the day's count is below the allowance. A request that is not
// sent says why in the log: nothing else tells the owner (the allowances are
// 0 until the cloud's configuration sets them).
bool belowAllowance(int (SocialMediaInfoStore::*getCount)(int&), int (SocialMediaInfoStore::*getMax)(int&),
    SocialMediaInfoStore* store, const char* request, int maxItem, const char* maxKey)
{
    int count = 0;
    int allowance = 0;
    (store->*getCount)(count);
    (store->*getMax)(allowance);
    if (count < allowance)
        return true;
    VESK_LOG_WARN("%s: not sent: today's count %d has reached the daily allowance %d (item %d \"%s\")\n",
        request, count, allowance, maxItem, maxKey);
    return false;
}

bool belowEmailAllowance(SocialMediaInfoStore* store, const char* request)
{
    return belowAllowance(&SocialMediaInfoStore::getEmailCount, &SocialMediaInfoStore::getMaxEmail, store,
        request, 513, "maxEmail");
}

bool belowTelegramAllowance(SocialMediaInfoStore* store, const char* request)
{
    return belowAllowance(&SocialMediaInfoStore::getTelegramCount, &SocialMediaInfoStore::getMaxTelegram,
        store, request, 515, "maxTelegram");
}
} // namespace

int DbusManagerClient::requestSendEmail(const std::string& message)
{
    SocialMediaInfoStore* store = getSocialMediaInfoStore();
    store->setEmailRequest(message);
    if (belowEmailAllowance(store, "requestSendEmail"))
        setSignal(kSignalSendEmail);
    return 0;
}

int DbusManagerClient::requestSendSMS(const std::string& message)
{
    SocialMediaInfoStore* store = getSocialMediaInfoStore();
    store->setSmsRequest(message);
    if (belowAllowance(&SocialMediaInfoStore::getSMSCount, &SocialMediaInfoStore::getMaxSMS, store,
            "requestSendSMS", 517, "maxSMS"))
        setSignal(kSignalSendSMS);
    return 0;
}

int DbusManagerClient::requestReportEmail(const std::string& request)
{
    SocialMediaInfoStore* store = getSocialMediaInfoStore();
    store->setReportEmailRequest(request);
    if (belowEmailAllowance(store, "requestReportEmail"))
        setSignal(kSignalReportEmail);
    return 0;
}

int DbusManagerClient::requestReportTelegram(const std::string& request)
{
    SocialMediaInfoStore* store = getSocialMediaInfoStore();
    store->setTelegramNotificationRequest(request);
    if (belowTelegramAllowance(store, "requestReportTelegram"))
        setSignal(kSignalReportTelegram);
    return 0;
}

int DbusManagerClient::requestNotificationByTelegram(const std::string& message)
{
    SocialMediaInfoStore* store = getSocialMediaInfoStore();
    // A text without blanks or colons is taken to be base64 already.
    const bool plain = message.find_first_of(" :") != std::string::npos;
    store->setRequest102(plain ? veskEncry::base64Encode(message) : message);
    if (belowTelegramAllowance(store, "requestNotificationByTelegram"))
        setSignal(kSignalNotificationByTelegram);
    return 0;
}

int DbusManagerClient::requestWeatherForcast(int value)
{
    getSocialMediaInfoStore()->setRequest105(value);
    setSignal(kSignalWeatherForcast);
    return 0;
}
