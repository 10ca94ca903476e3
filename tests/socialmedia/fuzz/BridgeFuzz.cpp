// libFuzzer target over the bridge's JSON records and the reading of the
// service's replies: the entry list, the return-code object, the decoded
// button, toggle and weather texts, the merge into a button list and the
// reply as written to the log. Besides crashes and sanitizer findings it
// checks that an entry list that was read writes back to a text that reads
// to the same list, and that a merge never changes the list's shape.
#include "common/veskEncry.h"
#include "records/JsonHttpd.h"
#include "records/JsonReturnCode.h"
#include "records/JsonStringArray.h"
#include "socialmedia/JsonTelegramTransport.h"
#include "socialmedia/TelegramUpdater.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Entry = JsonTelegramTransport::JsonTelegramTransport;
using Button = JsonHttpd::JsonHttpdButton;

void check(bool ok)
{
    if (!ok)
        abort();
}

std::vector<Button> currentButtons()
{
    std::vector<Button> list(3);
    list[0].type = "button";
    list[0].value = { "false" };
    list[1].type = "button";
    list[1].id = 1;
    list[1].value = { "true" };
    list[2].type = "alarm";
    list[2].group = 2;
    list[2].id = 5;
    list[2].value = { "false", "off", "07:00" };
    return list;
}

void mergeAndCheck(const std::string& text)
{
    std::vector<Button> current = currentButtons();
    try {
        TelegramUpdater::mergeInteractiveButtons(text, current);
    } catch (const std::exception&) {
    }
    const std::vector<Button> before = currentButtons();
    check(current.size() == before.size());
    for (size_t i = 0; i < current.size(); ++i) {
        check(current[i].type == before[i].type && current[i].group == before[i].group
            && current[i].id == before[i].id);
        check(current[i].value.size() == before[i].value.size());
    }
}

void readDecoded(const std::string& value)
{
    const std::string decoded = veskEncry::base64Decode(value);
    mergeAndCheck(decoded);
    try {
        (void)nlohmann::json::parse(decoded).get<std::vector<Button>>();
    } catch (const std::exception&) {
    }
    JsonStringArray strings;
    strings.parse(decoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)TelegramUpdater::replyForLog(text);
    (void)TelegramUpdater::forLog(text);
    JsonReturnCode code;
    code.parse(text);
    mergeAndCheck(text);

    std::vector<Entry> list;
    try {
        JsonTelegramTransport::parseList(text, list);
    } catch (const std::exception&) {
        check(list.empty());
        return 0;
    }
    std::string written;
    try {
        written = JsonTelegramTransport::toJsonText(list);
    } catch (const std::exception&) {
        return 0; // texts that are not UTF-8 do not write
    }
    std::vector<Entry> again;
    JsonTelegramTransport::parseList(written, again);
    check(JsonTelegramTransport::toJsonText(again) == written);
    for (const Entry& entry : list)
        readDecoded(entry.value);
    return 0;
}
