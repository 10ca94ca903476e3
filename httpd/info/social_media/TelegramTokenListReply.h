#ifndef VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMTOKENLISTREPLY_H
#define VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMTOKENLISTREPLY_H

#include <string>
#include <vector>

#include "records/JsonTelegram.h"

// The users as a compact JSON array of {"name", "role", "userId"}; "[]" when
// there are none.
std::string telegramTokenListReply(const std::vector<JsonTelegram::JsonTelegramToken>& list);

#endif
