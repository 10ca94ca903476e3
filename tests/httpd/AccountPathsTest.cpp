// The portal account paths in the API path table.
#include "ApiPathTable.h"

#include <gmock/gmock.h>

namespace {

const std::string kChange = "/api/v1/info/user/changePassword";

// Check for an accepted change. login() gives an empty string when refused and a token otherwise,
// so the old password must fail and the new one work.
void newPasswordOnly(ApiPathTest& t)
{
    EXPECT_EQ(t.login("admin", "admin"), "");
    EXPECT_NE(t.login("admin", "next"), "");
}

// Check for a request that must not change the password, used for the refused POSTs and for the
// GET.
void passwordUnchanged(ApiPathTest& t)
{
    EXPECT_NE(t.login("admin", "admin"), "");
    EXPECT_EQ(t.login("admin", "next"), "");
}

// The fields follow PathCase: the nullptr before a check fills the arrange slot. No row sets a
// status, so even refused requests must answer 200; the body's returnCode tells them apart, 1 for
// success and 2 for refusal.
const ApiPathRows rows {
    { "LoginGetAnswersEmpty", "GET", "/api/v1/info/user/login", "", "" },
    { "LoginPostGivesAToken", "POST", "/api/v1/info/user/login", R"({"user": "admin", "pass": "admin"})",
        kReplyInCheck, nullptr,
        [](ApiPathTest& t) {
            // The token can't be known beforehand, so its shape is matched: 32 lower-case hex
            // digits, with the rest of the body exact.
            EXPECT_THAT(t.reply.body,
                ::testing::MatchesRegex(R"(\{ "returnCode": 1, "returnCodeName": "[0-9a-f]{32}" \})"));
        } },
    { "LoginPostWrongPasswordIsRefused", "POST", "/api/v1/info/user/login",
        R"({"user": "admin", "pass": "wrong"})",
        R"({ "returnCode": 2, "returnCodeName": "Text_id_login_0006" })" },
    { "LogoutGetAnswersEmpty", "GET", "/api/v1/info/user/logout", "", "" },
    { "LogoutPost", "POST", "/api/v1/info/user/logout",
        R"({"access-token": "0123456789abcdef0123456789abcdef"})", R"({"return":"Logged out"})" },
    { "ChangePasswordGetAnswersEmpty", "GET", kChange, "", "", nullptr, passwordUnchanged },
    { "ChangePasswordPost", "POST", kChange, R"({"user": "admin", "oldpass": "admin", "newpass": "next"})",
        R"({ "returnCodeName": "Text_id_httpd_001", "returnCode": 1 })", nullptr, newPasswordOnly },
    { "ChangePasswordPostWrongOldPassword", "POST", kChange,
        R"({"user": "admin", "oldpass": "wrong", "newpass": "next"})",
        R"({ "returnCodeName": "Text_id_httpd_003", "returnCode": 2 })", nullptr, passwordUnchanged },
    { "ChangePasswordPostWithoutNewPassword", "POST", kChange, R"({"user": "admin", "oldpass": "admin"})",
        R"({ "returnCodeName": "Text_id_httpd_002", "returnCode": 2 })", nullptr, passwordUnchanged },
};

} // namespace
