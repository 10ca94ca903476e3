// libFuzzer target over every JSON parser of records/. Besides crashes and
// sanitizer findings it checks that whatever a parser accepted renders to a
// text that reads back to the same rendering.
#include "records/JsonCloudDeviceSettings.h"
#include "records/JsonConnectivityFlags.h"
#include "records/JsonFunctionMessage.h"
#include "records/JsonHttpd.h"
#include "records/JsonHttpdDeviceInfo.h"
#include "records/JsonLanguage.h"
#include "records/JsonMap.h"
#include "records/JsonNodeList.h"
#include "records/JsonReaders.h"
#include "records/JsonReturnCode.h"
#include "records/JsonStringArray.h"
#include "records/JsonSystemInfo.h"
#include "records/JsonTelegram.h"
#include "records/JsonTypedSettings.h"
#include "records/JsonUserInfoReply.h"
#include "records/JsonVeskNotification.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

// abort raises a signal that libFuzzer reports together with the input at hand, and unlike assert
// it stays active when NDEBUG is defined.
void check(bool ok)
{
    if (!ok)
        abort();
}

// With strict set, a parser may refuse the text with -1 or -2; without it, it must return 0 for
// any input. The record is rendered even after a refusal, so the state a failed parse leaves
// behind must also give readable text.
template <class R> void recordRoundTrip(const std::string& text, bool strict)
{
    R record;
    int rc = record.parse(text);
    check(strict ? (rc == 0 || rc == -1 || rc == -2) : rc == 0);
    std::string out;
    record.toJson(out);
    R again;
    check(again.parse(out) == 0);
    std::string second;
    again.toJson(second);
    // Compared with the first rendering, not with the input, whose spacing, order or extra members
    // may differ.
    check(second == out);
}

template <class T> void nlohmannRoundTrip(const nlohmann::json& parsed)
{
    // Input of the wrong shape throws in get and is skipped. A mismatch still ends the run,
    // because check aborts and does not throw.
    try {
        T value = parsed.get<T>();
        std::string out = nlohmann::json(value).dump();
        T again = nlohmann::json::parse(out).get<T>();
        check(nlohmann::json(again).dump() == out);
    } catch (const nlohmann::json::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input has no terminating zero and may contain zero bytes, so the string is built from
    // its size.
    const std::string text(reinterpret_cast<const char*>(data), size);

    recordRoundTrip<JsonReturnCode>(text, true);
    recordRoundTrip<JsonSystemInfo>(text, true);
    recordRoundTrip<JsonConnectivityFlags>(text, true);
    recordRoundTrip<JsonTypedSettings>(text, true);
    recordRoundTrip<JsonCloudDeviceSettings>(text, true);
    recordRoundTrip<JsonUserInfoReply>(text, false);

    JsonFunctionMessage message;
    int rc = message.parse(text);
    check(rc == 0 || rc == -1 || rc == -2);
    std::string out;
    message.toJson(out);
    JsonFunctionMessage messageAgain;
    check(messageAgain.parse(out) == 0);
    std::string second;
    messageAgain.toJson(second);
    check(second == out);

    JsonMap map;
    rc = map.parse(text);
    check(rc == 0 || rc == -1);
    map.toJson(out);
    JsonMap mapAgain;
    check(mapAgain.parse(out) == 0);
    // Compares the held strings themselves, not a second rendering.
    check(mapAgain.getStrings() == map.getStrings());

    JsonNodeList nodes;
    rc = nodes.parse(text);
    check(rc == 0 || rc == -1);

    JsonStringArray list;
    check(list.parse(text) == 0);
    JsonStringArray listAgain;
    // Equality holds although toJson drops empty strings, because parse stores none.
    listAgain.parse(list.toJson());
    check(listAgain.strings == list.strings);

    // The results are ignored; these calls only have to survive the input.
    getJsonStringMember(text, "messageID");
    getJsonStringMember(text, "functionID");

    std::map<std::string, std::wstring> texts;
    JsonLanguage::parse(text.c_str(), texts);

    nlohmann::json parsed;
    // One parse serves the four conversions below. Text that is not JSON stops here, after the
    // parsers above have seen it.
    try {
        parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    nlohmannRoundTrip<JsonHttpdDeviceInfo::JsonHttpdDeviceInfo>(parsed);
    nlohmannRoundTrip<std::vector<JsonHttpd::JsonHttpdButton>>(parsed);
    nlohmannRoundTrip<std::vector<JsonTelegram::JsonTelegramToken>>(parsed);
    nlohmannRoundTrip<std::vector<JsonVeskNotification::JsonVeskNotificationElement>>(parsed);
    return 0;
}
