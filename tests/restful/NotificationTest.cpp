/*
 * Drives the client inside the test process, on a hub already registered, and checks what its
 * e-mail and SMS requests send, count and retry. A request passes the daily maximum and a rate
 * limit, goes to the mock cloud and, if refused there, arms a retry timer that the tests expire
 * themselves. The bus items hold the settings, the daily counters and the failure notifications,
 * so the tests prepare and read them there, while the mock's record shows what really went out.
 */
#include "RestfulFixture.h"

#include "central/SocialMediaInfoStore.h"
#include "common/veskEncry.h"
#include "restful/EmailHandler.h"
#include "restful/SMSHandler.h"
#include "support/WaitUntil.h"

using nlohmann::json;

namespace {

class NotificationTest : public RestfulFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first: it creates the bus client behind _items and the account
        // that registerHub() needs. The registration's own requests stay in the mock's record, so
        // tests look up records by path.
        RestfulFixture::SetUp();
        registerHub();
        _items->setItem(51, "displayName", "Ann");
        // The address is stored in base64, but the filled template must show it as plain text.
        _items->setItem(709, "address", veskEncry::base64Encode("12 Elm Street"));
        _items->setItem(513, "maxEmail", "5");
        _items->setItem(517, "maxSMS", "5");
    }

    // A counter item has the day as its key and the number sent as its value, so a count applies
    // to that day only. Item 514 counts e-mails and item 518 SMS.
    void setSentToday(int item, int count)
    {
        _items->setItem(item, std::to_string(SocialMediaInfoStore::currentDay()), std::to_string(count));
    }

    // The decoded e-mail body of the last e-mail request.
    json lastEmail()
    {
        // Returns a null value if no e-mail was requested. Also fails the test if the mock found a
        // problem with the request, so callers need not check that themselves.
        auto records = cloud().primary->records(kPathEmail);
        if (records.empty())
            return json();
        EXPECT_TRUE(records.back()["problems"].empty()) << records.back().dump();
        return json::parse(records.back()["body"].get<std::string>());
    }

    static std::string decoded(const json& body) { return veskEncry::base64Decode(body["emailBodyB64"]); }

    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa", at 0 and at 1.
    size_t countIn(const std::string& text, const std::string& needle)
    {
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    }
};

TEST_F(NotificationTest, EmailFillsTheTemplateOfTheLanguage)
{
    // The message placeholder appears twice, so a filler that replaced only the first occurrence
    // would be noticed.
    _root->writeFile(
        "/opt/vesk/email/en_notify.html", "EN _user_name_: _message_ / _message_ at _location_ on _date_");
    _root->writeFile("/opt/vesk/email/en_max_per_day.html", "EN-LAST _message_");
    _root->writeFile("/opt/vesk/email/de_notify.html", "DE _message_");
    struct Case {
        const char* language;
        int sentToday;
        std::string expected; // start of the filled template
    };
    // The expected texts are beginnings only, since the date that ends the first one changes; "20"
    // is the start of its year. A language without a template, or one that is really a path, falls
    // back to English. With a maximum of 5 and 4 already sent, the fifth e-mail uses the
    // en_max_per_day template.
    const Case cases[] = {
        { "en", 0, "EN Ann: Door open / Door open at 12 Elm Street on 20" }, { "de", 0, "DE Door open" },
        { "fr", 0, "EN Ann: Door open" }, // no French template
        { "../../../etc/passwd", 0, "EN Ann: Door open" },
        { "en", 4, "EN-LAST Door open" }, // the last e-mail the day allows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The old client is destroyed before its successor exists, so two clients never answer the
        // same bus at once.
        _client.reset();
        startClient(); // a fresh rate limit
        _client->onPropertyUpdateRESTfulProcessStarted(205);
        _items->setItem(701, "curLag", c.language);
        setSentToday(514, c.sentToday);
        _client->onRequestSendEmail(veskEncry::base64Encode("Door open"));
        const json body = lastEmail();
        ASSERT_FALSE(body.is_null());
        EXPECT_EQ(decoded(body).substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(body["emailSubject"], "[Quorplatform][Device] Notification From Kitchen Hub");
        EXPECT_EQ(body["recipientEmailList"], kAccountEmail);
        EXPECT_EQ(body["emailAttachmentB64"], "");
        EXPECT_EQ(item(514), std::to_string(c.sentToday + 1));
        // Without this, a round that sent nothing would find the e-mail of the round before and
        // could pass the null check.
        cloud().primary->clear();
    }
}

TEST_F(NotificationTest, EmailWithoutTemplateSendsTheMessageItself)
{
    // No template file was written in this test, so the base64 text must arrive exactly as it was
    // handed in, neither decoded nor encoded twice.
    const std::string message = veskEncry::base64Encode("Water leak");
    _client->onRequestSendEmail(message);
    EXPECT_EQ(lastEmail()["emailBodyB64"], message);
}

TEST_F(NotificationTest, DailyMaximumStopsWithoutTrafficOrRetry)
{
    // The two limits are reached in different ways: a maximum of 0 forbids even the first e-mail,
    // while the SMS counter already stands at its maximum of 5.
    _items->setItem(513, "maxEmail", "0");
    _client->onRequestSendEmail(veskEncry::base64Encode("x"));
    setSentToday(518, 5);
    _client->onRequestSendSMS("y");
    // Shows that the mock does record traffic, which gives the two empty results below their
    // meaning.
    EXPECT_TRUE(cloud().primary->records().size() > 0); // the registration's calls
    EXPECT_TRUE(cloud().primary->records(kPathEmail).empty());
    EXPECT_TRUE(cloud().primary->records(kPathSms).empty());
    EXPECT_FALSE(timerArmed(VeskHttpClient::TimerEmailRetry));
    EXPECT_FALSE(timerArmed(VeskHttpClient::TimerSmsRetry));
}

TEST_F(NotificationTest, RefusedEmailIsRetriedUntilItGoes)
{
    const std::string message = veskEncry::base64Encode("Smoke");
    // Only the first request is refused; once the scripted reply is used up, the mock answers the
    // retry normally.
    cloud().primary->script({ { kPathEmail, { { { "status", 500 } } } } });
    _client->onRequestSendEmail(message);
    ASSERT_TRUE(timerArmed(VeskHttpClient::TimerEmailRetry));
    // Too soon after the first try: the rate limit refuses without traffic.
    ASSERT_TRUE(bus().fireTimer(VeskHttpClient::kAppId, VeskHttpClient::TimerEmailRetry));
    // The expiry travels over the bus, so its delivery is awaited; otherwise the sleep could begin
    // before the early retry had been tried.
    ASSERT_TRUE(waitUntil([&] { return journalHas("timeout 2 7"); }, waitLimit()));
    // The rate limit, a minute at the tests' time scale, is 3 s, counted in
    // whole seconds: past it after 4 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(4100));
    ASSERT_TRUE(bus().fireTimer(VeskHttpClient::kAppId, VeskHttpClient::TimerEmailRetry));
    ASSERT_TRUE(waitRequests(*cloud().primary, kPathEmail, 2));
    // The mock records the request before the client has handled the reply, so the timer may stay
    // armed for a moment after the second record.
    ASSERT_TRUE(waitUntil([&] { return !timerArmed(VeskHttpClient::TimerEmailRetry); }, waitLimit()));
    // Three tries but two requests: the first expiry was refused by the rate limit and never
    // reached the cloud.
    EXPECT_EQ(cloud().primary->records(kPathEmail).size(), 2u);
    EXPECT_EQ(lastEmail()["emailBodyB64"], message);
}

TEST_F(NotificationTest, RetriesStopAfterTheEleventhExpiry)
{
    // Both mocks refuse, so no endpoint can let a retry succeed. The 30 replies exceed the 23
    // calls made into the client below (1 + 11 + 1 + 10).
    json replies = json::array();
    for (int i = 0; i < 30; ++i)
        replies.push_back({ { "status", 500 } });
    cloud().primary->script({ { kPathEmail, replies } });
    cloud().alternate->script({ { kPathEmail, replies } });
    _client->onRequestSendEmail(veskEncry::base64Encode("Smoke"));
    ASSERT_TRUE(timerArmed(VeskHttpClient::TimerEmailRetry));
    for (int expiry = 1; expiry <= 10; ++expiry) {
        // Calls the handler directly instead of firing the timer on the bus, so the retry is over
        // on return and the timer can be checked at once.
        _client->onPropertyUpdateTimeOut(VeskHttpClient::kAppId, VeskHttpClient::TimerEmailRetry);
        ASSERT_TRUE(timerArmed(VeskHttpClient::TimerEmailRetry)) << expiry;
    }
    _client->onPropertyUpdateTimeOut(VeskHttpClient::kAppId, VeskHttpClient::TimerEmailRetry);
    EXPECT_FALSE(timerArmed(VeskHttpClient::TimerEmailRetry));

    // A new request starts counting afresh.
    _client->onRequestSendEmail(veskEncry::base64Encode("Smoke again"));
    ASSERT_TRUE(timerArmed(VeskHttpClient::TimerEmailRetry));
    // Ten expiries must leave the timer armed again. Had the earlier eleven still counted, the
    // retries would have ended sooner.
    for (int expiry = 1; expiry <= 10; ++expiry)
        _client->onPropertyUpdateTimeOut(VeskHttpClient::kAppId, VeskHttpClient::TimerEmailRetry);
    EXPECT_TRUE(timerArmed(VeskHttpClient::TimerEmailRetry));
}

TEST_F(NotificationTest, EachRetryResendsItsOwnMessage)
{
    cloud().primary->script(
        { { kPathEmail, { { { "status", 500 } } } }, { kPathSms, { { { "status", 500 } } } } });
    _client->onRequestSendEmail(veskEncry::base64Encode("Mail text"));
    _client->onRequestSendSMS("Sms text");
    ASSERT_TRUE(timerArmed(VeskHttpClient::TimerEmailRetry));
    ASSERT_TRUE(timerArmed(VeskHttpClient::TimerSmsRetry));
    // Each expiry retries; the rate limit refuses the early ones without
    // traffic (a few, well below the retry cap).
    auto retryUntilSent = [&](int timerId, const char* path) {
        // The first, refused request is already recorded, so the retry is the second. The limit of
        // 3 s, in whole seconds, has passed after 4 s: about eight expiries at 500 ms each, fewer
        // than the eleven that end the retries.
        return waitUntil(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                _client->onPropertyUpdateTimeOut(VeskHttpClient::kAppId, timerId);
                return cloud().primary->records(path).size() >= 2;
            },
            std::chrono::seconds(30));
    };
    // The SMS is retried first although the e-mail was requested first, so a retry that took the
    // oldest message would send the wrong one. The single e-mail record below confirms it.
    ASSERT_TRUE(retryUntilSent(VeskHttpClient::TimerSmsRetry, kPathSms));
    const json sms = json::parse(cloud().primary->records(kPathSms).back()["body"].get<std::string>());
    EXPECT_EQ(sms["messageNotify"], "Notification From Kitchen Hub: Sms text");
    EXPECT_FALSE(timerArmed(VeskHttpClient::TimerSmsRetry));
    EXPECT_TRUE(cloud().primary->records(kPathEmail).size() == 1u);

    ASSERT_TRUE(retryUntilSent(VeskHttpClient::TimerEmailRetry, kPathEmail));
    EXPECT_EQ(lastEmail()["emailBodyB64"], veskEncry::base64Encode("Mail text"));
    EXPECT_FALSE(timerArmed(VeskHttpClient::TimerEmailRetry));
}

TEST_F(NotificationTest, OneFailureNotificationUntilTheNextSuccess)
{
    const std::string failed = veskEncry::base64Encode("Could not send the e-mail");
    // The replies are used in order, one for each send: 0, 30 and 61 fail, 1 succeeds and 0 fails
    // again.
    cloud().primary->script({ { kPathEmail,
        { { { "body", { { "returnCode", 0 } } } }, { { "body", { { "returnCode", 30 } } } },
            { { "body", { { "returnCode", 61 } } } }, { { "body", { { "returnCode", 1 } } } },
            { { "body", { { "returnCode", 0 } } } } } } });
    auto send = [&] {
        // Each send has a new handler, so the knowledge that a failure was already notified must
        // outlive the handler.
        EmailHandler handler(_client.get());
        handler.setMessage(veskEncry::base64Encode("m"));
        return handler.execute();
    };
    EXPECT_EQ(send(), -1);
    EXPECT_EQ(send(), -1);
    EXPECT_EQ(send(), -1);
    // Three failures in a row add one notification to item 852. The success that follows ends the
    // series, so the fifth send may notify again.
    EXPECT_EQ(countIn(item(852), failed), 1u);
    EXPECT_EQ(item(514), "1"); // the cloud's daily maximum (61) counts the e-mail
    EXPECT_EQ(send(), 0);
    EXPECT_EQ(item(514), "2");
    EXPECT_EQ(send(), -1);
    EXPECT_EQ(countIn(item(852), failed), 2u);
}

TEST_F(NotificationTest, SmsCarriesTheComposedMessage)
{
    _client->onRequestSendSMS("Window open");
    auto records = cloud().primary->records(kPathSms);
    // Stops the test here if the record is empty, since the lines below index its first entry.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0]["problems"].empty()) << records[0].dump();
    const json body = json::parse(records[0]["body"].get<std::string>());
    EXPECT_EQ(body["messageNotify"], "Notification From Kitchen Hub: Window open");
    EXPECT_EQ(body["phoneNumbersList"], "");
    EXPECT_EQ(item(518), "1");
    EXPECT_FALSE(timerArmed(VeskHttpClient::TimerSmsRetry));
}

} // namespace
