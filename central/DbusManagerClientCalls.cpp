// DbusManagerClient: the calls of the central service, their typed forms and
// the bare D-Bus calls beneath them.
#include "central/DbusManagerClient.h"

#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/RegexUtils.h"
#include "common/veskEncry.h"
#include "hubbus/VeskManager.h"
#include "platform/hubbus/ManagerLimits.h"
#include "records/GuiConst.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The length is passed explicitly, so an embedded NUL byte makes the text invalid. That matters
// because the bare calls hand over c_str(), which would be cut at the first NUL. An empty string
// is valid.
bool isUtf8(const std::string& text)
{
    return g_utf8_validate(text.data(), text.size(), nullptr);
}

// Keys and values must both pass. An empty map is valid here, and setMapMessage refuses it earlier
// on its own.
bool isUtf8(const std::map<std::string, std::string>& data)
{
    for (const auto& entry : data)
        if (!isUtf8(entry.first) || !isUtf8(entry.second))
            return false;
    return true;
}

// The service refuses longer values; they are refused here without a call.
bool tooLong(const char* operation, std::size_t length, std::size_t limit)
{
    // The limit itself is still allowed: with a limit of 10, a length of 10 passes and 11 is
    // refused. Lengths are bytes, not characters, so one accented letter in UTF-8 counts as two or
    // more.
    if (length <= limit)
        return false;
    VESK_LOG_ERROR("%s: %zu bytes, above the limit of %zu.\n", operation, length, limit);
    return true;
}

// Returns the opposite of valid, so that it can be chained to tooLong with ||. The short circuit
// then skips the UTF-8 scan for text that is already too long, and only one reason is logged.
bool notUtf8(const char* call, bool valid)
{
    if (!valid)
        VESK_LOG_ERROR("%s: the text is not valid UTF-8.\n", call);
    return !valid;
}

// Constructing a std::string from a null pointer is undefined behaviour, so a missing out value
// becomes an empty string.
std::string orEmpty(const gchar* text)
{
    return text ? text : "";
}

// Copies the message out, because the caller's g_autoptr frees the GError when the bare call
// returns. The error may be null: callSetSignal gets here when the call itself went through but
// the service answered with no success, which gives an empty message and code 0.
DbusManagerClient::CallStatus failed(const GError* error, DbusManagerClient::CallError& out)
{
    out.message = error ? error->message : "";
    out.code = error ? error->code : 0;
    return DbusManagerClient::CallStatus::Failed;
}

} // namespace

// ---- call wrappers -------------------------------------------------------

void DbusManagerClient::failCall(const CallError& error)
{
    VESK_LOG_ERROR("message=[%s] & code=[%d].\n", error.message.c_str(), error.code);
    onServiceError();
}

// Turns the outcome of a bare call into the int that the public methods return: 0 for Done,
// otherwise the rule's failResult. A rule whose failResult is 0 therefore hides the failure from
// the caller, who learns of it only through the log or onServiceError.
int DbusManagerClient::settleCall(CallStatus status, const CallError& error, const CallRule& rule)
{
    switch (status) {
    case CallStatus::Done:
        return 0;
    case CallStatus::NoConnection:
        // No call was made, so error was never filled in and onServiceError is not raised. A quiet
        // rule also leaves out the log line.
        if (!rule.quietWithoutConnection)
            VESK_LOG_ERROR("%s: no connection to the central service.\n", rule.call);
        return rule.failResult;
    case CallStatus::Failed:
        break;
    }
    // Report logs message and code and raises onServiceError, ReportMessage does the same without
    // the code, and LogMessage only logs.
    switch (rule.onFailure) {
    case OnFailure::Report:
        failCall(error);
        break;
    case OnFailure::ReportMessage:
        VESK_LOG_ERROR("%s.\n", error.message.c_str());
        onServiceError();
        break;
    case OnFailure::LogMessage:
        VESK_LOG_ERROR("%s.\n", error.message.c_str());
        break;
    }
    return rule.failResult;
}

// Reads the key and value stored under id. Both outputs change together and only on success, so a
// failed read leaves the caller's strings as they were. The key comes back as well so that the
// typed getters can check that the slot holds the item they expect.
int DbusManagerClient::getItem(int id, std::string& key, std::string& value)
{
    CallError error;
    std::string newKey;
    std::string newValue;
    const CallStatus status = callGetItem(id, newKey, newValue, error);
    if (status == CallStatus::Done) {
        key = newKey;
        value = newValue;
    }
    return settleCall(status, error, { "getItem" });
}

int DbusManagerClient::setItem(int id, const std::string& key, const std::string& value)
{
    // Measuring the longer of the two is enough, since both have the same limit. A refusal returns
    // -1 before any call is made and does not raise onServiceError.
    if (tooLong("setItem", std::max(key.length(), value.length()), ManagerLimits::maxItemLength)
        || notUtf8("setItem", isUtf8(key) && isUtf8(value)))
        return -1;
    CallError error;
    return settleCall(callSetItem(id, key, value, error), error, { "setItem" });
}

// A failure is only logged here and does not raise onServiceError. The outputs then keep their old
// values, so callers that pass in an empty string can treat a failed read like an empty text.
int DbusManagerClient::getText(int id, std::string& text, int& length)
{
    CallError error;
    std::string newText;
    int newLength = 0;
    const CallStatus status = callGetText(id, newText, newLength, error);
    if (status == CallStatus::Done) {
        text = newText;
        length = newLength;
    }
    return settleCall(status, error, { "getText", -1, OnFailure::LogMessage });
}

// Only the text is checked against the limit. The length goes to the service exactly as the caller
// gave it, so the caller must keep the two consistent.
int DbusManagerClient::setText(int id, const std::string& text, int length)
{
    if (tooLong("setText", text.length(), ManagerLimits::maxTextLength) || notUtf8("setText", isUtf8(text)))
        return -1;
    CallError error;
    return settleCall(callSetText(id, text, length, error), error, { "setText" });
}

// Looks up the text for a key and widens it. On -1 the caller's value is untouched, while a result
// of 0 can still come with an empty value.
int DbusManagerClient::getTextId(const std::string& key, std::wstring& value)
{
    if (tooLong("getTextId", key.length(), ManagerLimits::maxItemLength) || notUtf8("getTextId", isUtf8(key)))
        return -1;
    CallError error;
    std::string text;
    if (settleCall(callGetTextId(key, text, error), error, { "getTextId", -1, OnFailure::ReportMessage })
        != 0)
        return -1;
    VESK_LOG_INFO("getTextId key=[%s] & value=[%s]\n", key.c_str(), text.c_str());
    // Text that cannot be converted counts as an empty answer, not as a failed call: value is
    // cleared and the result stays 0.
    try {
        value = GeneralUtils::utf8ToWstring(text.c_str());
    } catch (const std::range_error&) {
        value.clear();
    }
    return 0;
}

// An empty lookup leaves out unchanged even when the result is 0, so the caller should set it
// beforehand.
int DbusManagerClient::getTextIdBase64(const std::string& key, std::string& out)
{
    std::wstring value;
    int result = getTextId(key, value);
    if (!value.empty())
        out = veskEncry::wideToBase64(value);
    return result;
}

int DbusManagerClient::getWifi(std::string& ssid, std::string& passphrase)
{
    // This mutex is shared with setSignal, setTimeout, setPriorityMessage and setMapMessage, so
    // those calls run one at a time. It is not recursive and is still held while settleCall raises
    // onServiceError, so a handler must not call any of these methods on the same thread.
    std::lock_guard<std::mutex> lock(_mutexCall);
    CallError error;
    std::string newSsid;
    std::string newPassphrase;
    const CallStatus status = callGetWifi(newSsid, newPassphrase, error);
    if (status == CallStatus::Done) {
        ssid = newSsid;
        passphrase = newPassphrase;
    }
    // Failure also returns 0 and a missing connection is not logged, so the caller sees a failed
    // read only as strings that did not change.
    return settleCall(status, error, { "getWifi", 0, OnFailure::Report, true });
}

int DbusManagerClient::setWifi(const std::string& ssid, const std::string& passphrase)
{
    // Text that is too long gives -1, whereas invalid UTF-8 gives 0, the same result as a failed
    // call has under this method's rule.
    if (tooLong("setWifi", std::max(ssid.length(), passphrase.length()), ManagerLimits::maxItemLength))
        return -1;
    if (notUtf8("setWifi", isUtf8(ssid) && isUtf8(passphrase)))
        return 0;
    CallError error;
    return settleCall(callSetWifi(ssid, passphrase, error), error, { "setWifi", 0, OnFailure::Report, true });
}

// The failure result is 0 as well, so the return value does not tell whether the signal was
// raised.
int DbusManagerClient::setSignal(int signalId)
{
    std::lock_guard<std::mutex> lock(_mutexCall);
    CallError error;
    return settleCall(callSetSignal(signalId, error), error, { "setSignal", 0 });
}

int DbusManagerClient::setTimeout(int appId, int timerId, int mode, int milliseconds)
{
    std::lock_guard<std::mutex> lock(_mutexCall);
    CallError error;
    return settleCall(callSetTimeout(appId, timerId, mode, milliseconds, error), error, { "setTimeout" });
}

int DbusManagerClient::setAlarmClock(int alarmId, int mode, int seconds)
{
    // Alarm calls have a mutex of their own, so they neither wait for the calls under _mutexCall
    // nor hold them up. The application id is this client's own, while setTimeout takes it from
    // its caller.
    std::lock_guard<std::mutex> lock(_mutexAlarmClock);
    CallError error;
    return settleCall(
        callSetAlarmClock(getAppId(), alarmId, mode, seconds, error), error, { "setAlarmClock" });
}

int DbusManagerClient::setPriorityMessage(int appId, int code, const std::string& textId)
{
    // Checked before the lock is taken, so a refused message never waits for a call in progress.
    if (tooLong("setPriorityMessage", textId.length(), ManagerLimits::maxMessageLength)
        || notUtf8("setPriorityMessage", isUtf8(textId)))
        return -1;
    std::lock_guard<std::mutex> lock(_mutexCall);
    CallError error;
    return settleCall(callSetPriorityMessage(appId, code, textId, error), error, { "setPriorityMessage" });
}

int DbusManagerClient::setMapMessage(int appId, int type, const std::map<std::string, std::string>& data)
{
    std::lock_guard<std::mutex> lock(_mutexCall);
    // Refused before the bare call. There buildMapVariant would reject the empty map too, but as a
    // failed call that goes through settleCall's failure handling.
    if (data.empty()) {
        VESK_LOG_ERROR("setMapMessage: an empty map is not sent.\n");
        return -1;
    }
    // The limit applies to the whole map, not to each entry. For {"a": "12", "bc": "3"} the sum is
    // 1 + 2 + 2 + 1 = 6 bytes.
    std::size_t size = 0;
    for (const auto& entry : data)
        size += entry.first.length() + entry.second.length();
    if (tooLong("setMapMessage", size, ManagerLimits::maxMessageLength)
        || notUtf8("setMapMessage", isUtf8(data)))
        return -1;
    CallError error;
    return settleCall(callSetMapMessage(appId, type, data, error), error, { "setMapMessage" });
}

// ---- typed items and texts -----------------------------------------------

int DbusManagerClient::setBool(int id, const std::string& key, const bool& value)
{
    return setItem(id, key, value ? GuiConst::textTrue : GuiConst::textFalse);
}

// Reads a flag, and stores def under the key when the slot is empty or holds another key. In that
// case the result is that of the write, so -1 can come with out already set to def.
int DbusManagerClient::getBool(int id, const std::string& key, bool& out, const bool& def)
{
    // This is the value the caller gets if the read fails; def is used only after a successful
    // read. As def is a reference, it must not name the same variable as out, or this assignment
    // would overwrite it.
    out = true;
    std::string storedKey;
    std::string value;
    if (getItem(id, storedKey, value) != 0)
        return -1;
    // An empty value counts as missing here, unlike in getInt and getDouble. Any other value that
    // is not textTrue, in whatever case, reads as false.
    if (!storedKey.empty() && !value.empty() && storedKey == key) {
        out = RegexUtils::equalsIgnoreCase(value, GuiConst::textTrue);
        return 0;
    }
    out = def;
    return setBool(id, key, def);
}

int DbusManagerClient::setInt(int id, const std::string& key, const int& value)
{
    std::string text;
    GeneralUtils::intToString(value, text);
    return setItem(id, key, text);
}

// Works like getBool, but a matching key settles the matter. If stringToInt refuses the stored
// value, out stays 0, the result is 0, and neither def nor the slot is touched.
int DbusManagerClient::getInt(int id, const std::string& key, int& out, const int& def)
{
    out = 0;
    std::string storedKey;
    std::string value;
    if (getItem(id, storedKey, value) != 0)
        return -1;
    if (!storedKey.empty() && storedKey == key) {
        int number = 0;
        if (GeneralUtils::stringToInt(value, number))
            out = number;
        return 0;
    }
    out = def;
    return setInt(id, key, def);
}

int DbusManagerClient::setDouble(int id, const std::string& key, const double& value)
{
    std::string text;
    GeneralUtils::doubleToString(1, value, text);
    return setItem(id, key, text);
}

int DbusManagerClient::getDouble(int id, const std::string& key, double& out, const double& def)
{
    // As in getInt, 0.0 is what remains after a failed read or a stored value that is not a
    // number.
    out = 0.0;
    std::string storedKey;
    std::string value;
    if (getItem(id, storedKey, value) != 0)
        return -1;
    if (!storedKey.empty() && storedKey == key) {
        double number = 0.0;
        if (GeneralUtils::stringToDouble(value, number))
            out = number;
        return 0;
    }
    out = def;
    return setDouble(id, key, def);
}

// setItem's length limit applies to the encoded form, which is about a third longer: 300 bytes
// become 400 characters. Empty text is stored as it is, and getBase64 likewise does not decode an
// empty value.
int DbusManagerClient::setBase64(int id, const std::string& key, const std::string& text)
{
    if (text.empty())
        return setItem(id, key, text);
    return setItem(id, key, veskEncry::base64Encode(text));
}

int DbusManagerClient::getBase64(int id, const std::string& key, std::string& out)
{
    out.clear();
    std::string storedKey;
    std::string value;
    if (getItem(id, storedKey, value) != 0)
        return -1;
    if (!storedKey.empty() && storedKey == key) {
        if (!value.empty())
            out = veskEncry::base64Decode(value);
        return 0;
    }
    // The slot holds another key or none. It is claimed with an empty value, since out was cleared
    // above, and the next read finds the key and returns 0.
    return setBase64(id, key, out);
}

// def also covers a failed read, because text then stays empty; the result still reports the
// failure. The comparison is case-sensitive, unlike getBool's.
int DbusManagerClient::getTextBool(int id, bool& out, bool def)
{
    std::string text;
    int length = 0;
    int result = getText(id, text, length);
    out = text.empty() ? def : text == GuiConst::textTrue;
    return result;
}

int DbusManagerClient::setTextBool(int id, bool value)
{
    const std::string& text = value ? GuiConst::textTrue : GuiConst::textFalse;
    return setText(id, text, static_cast<int>(text.length()));
}

int DbusManagerClient::getTextBase64(int id, std::string& out)
{
    out.clear();
    std::string text;
    int length = 0;
    int result = getText(id, text, length);
    if (!text.empty())
        out = veskEncry::base64Decode(text);
    return result;
}

// The caller's length is used only for empty text. Otherwise the encoded length is sent: "abc"
// becomes "YWJj", so 4 goes out whatever was passed in.
int DbusManagerClient::setTextBase64(int id, const std::string& text, int length)
{
    if (text.empty())
        return setText(id, text, length);
    std::string encoded = veskEncry::base64Encode(text);
    return setText(id, encoded, static_cast<int>(encoded.length()));
}

// ---- a{sv} conversions ---------------------------------------------------

int DbusManagerClient::parseMapVariant(GVariant* dict, std::map<std::string, std::string>& out)
{
    // A null pointer or a variant of another type gives -1 and leaves out untouched.
    if (!dict || !g_variant_is_of_type(dict, G_VARIANT_TYPE_VARDICT))
        return -1;
    int result = 0;
    GVariantIter iter;
    g_variant_iter_init(&iter, dict);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The key is borrowed from dict and must not be freed, while each value arrives with a
    // reference of its own. The unref at the end of the body releases it, so a new early exit from
    // the body has to do the same.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        std::string text;
        bool supported = true;
        switch (g_variant_classify(value)) {
        case G_VARIANT_CLASS_STRING:
            text = g_variant_get_string(value, nullptr);
            break;
        case G_VARIANT_CLASS_INT32:
            text = std::to_string(g_variant_get_int32(value));
            break;
        case G_VARIANT_CLASS_UINT32:
            text = std::to_string(g_variant_get_uint32(value));
            break;
        case G_VARIANT_CLASS_INT64:
            text = std::to_string(static_cast<long long>(g_variant_get_int64(value)));
            break;
        case G_VARIANT_CLASS_UINT64:
            text = std::to_string(static_cast<unsigned long long>(g_variant_get_uint64(value)));
            break;
        case G_VARIANT_CLASS_BYTE:
            // A byte is written as a number, so 65 becomes "65" and not "A".
            text = std::to_string(g_variant_get_byte(value));
            break;
        case G_VARIANT_CLASS_DOUBLE:
            GeneralUtils::doubleToString(2, g_variant_get_double(value), text);
            break;
        default:
            supported = false;
            VESK_LOG_INFO("BAD Unsupported GVariant type:[%s]\n", g_variant_get_type_string(value));
            // One unsupported entry makes the result -1, but the loop goes on. The caller may then
            // hold a map with all the supported entries.
            result = -1;
            break;
        }
        // emplace keeps an entry that already exists. Since out is not cleared first, old entries
        // win over new ones with the same key.
        if (supported)
            out.emplace(key, text);
        g_variant_unref(value);
    }
    return result;
}

// Hands back a floating reference that the receiver has to take over. The strings must be valid
// UTF-8, as g_variant_new_string requires; setMapMessage checks that beforehand.
int DbusManagerClient::buildMapVariant(const std::map<std::string, std::string>& in, GVariant*& out)
{
    if (in.empty())
        return -1;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& entry : in)
        g_variant_builder_add(
            &builder, "{sv}", entry.first.c_str(), g_variant_new_string(entry.second.c_str()));
    out = g_variant_builder_end(&builder);
    return 0;
}

// ---- the bare calls ------------------------------------------------------

DbusManagerClient::CallStatus DbusManagerClient::callGetItem(
    int id, std::string& key, std::string& value, CallError& error)
{
    // The bare calls test the proxy first, so that a missing connection has its own status and
    // settleCall can treat it differently from an error.
    if (!_pProxy)
        return CallStatus::NoConnection;
    // The autofree and autoptr variables release whatever the call allocated on every return path.
    // The outputs are assigned only after success.
    g_autofree gchar* outKey = nullptr;
    g_autofree gchar* outValue = nullptr;
    g_autoptr(GError) callError = nullptr;
    if (!vesk_manager__call_get_item_sync(_pProxy.get(), id, &outKey, &outValue, nullptr, &callError))
        return failed(callError, error);
    key = orEmpty(outKey);
    value = orEmpty(outValue);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetItem(
    int id, const std::string& key, const std::string& value, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    g_autoptr(GError) callError = nullptr;
    if (!vesk_manager__call_set_item_sync(_pProxy.get(), id, key.c_str(), value.c_str(), nullptr, &callError))
        return failed(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callGetText(
    int id, std::string& text, int& length, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    g_autofree gchar* outText = nullptr;
    gint outLength = 0;
    g_autoptr(GError) callError = nullptr;
    if (!vesk_manager__call_get_text_sync(_pProxy.get(), id, &outText, &outLength, nullptr, &callError))
        return failed(callError, error);
    text = orEmpty(outText);
    length = outLength;
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetText(
    int id, const std::string& text, int length, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    g_autoptr(GError) callError = nullptr;
    if (!vesk_manager__call_set_text_sync(_pProxy.get(), id, text.c_str(), length, nullptr, &callError))
        return failed(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callGetTextId(
    const std::string& textId, std::string& text, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    g_autofree gchar* outText = nullptr;
    // The call returns a second string as well. It has to be received so that it is freed, but it
    // is not passed on.
    g_autofree gchar* outExtra = nullptr;
    g_autoptr(GError) callError = nullptr;
    if (!vesk_manager__call_get_text_id_sync(
            _pProxy.get(), textId.c_str(), &outText, &outExtra, nullptr, &callError))
        return failed(callError, error);
    text = orEmpty(outText);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetSignal(int signalId, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    // The service reports its own result besides the D-Bus error. Either one can fail the call;
    // when only success is false, callError is still null and the resulting error is empty with
    // code 0.
    gboolean success = FALSE;
    g_autoptr(GError) callError = nullptr;
    if (!vesk_manager__call_set_signal_sync(_pProxy.get(), signalId, &success, nullptr, &callError)
        || !success)
        return failed(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetTimeout(
    int appId, int timerId, int mode, int milliseconds, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    g_autoptr(GError) callError = nullptr;
    if (!vesk_manager__call_set_timeout_sync(
            _pProxy.get(), appId, timerId, mode, milliseconds, nullptr, &callError))
        return failed(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetAlarmClock(
    int appId, int alarmId, int mode, int seconds, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    g_autoptr(GError) callError = nullptr;
    if (!vesk_manager__call_set_alarm_clock_sync(
            _pProxy.get(), appId, alarmId, mode, seconds, nullptr, &callError))
        return failed(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetPriorityMessage(
    int appId, int code, const std::string& textId, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    g_autoptr(GError) callError = nullptr;
    if (!vesk_manager__call_set_priority_message_sync(
            _pProxy.get(), appId, code, textId.c_str(), nullptr, &callError))
        return failed(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetMapMessage(
    int appId, int type, const std::map<std::string, std::string>& data, CallError& error)
{
    // Tested before the map is built, so no floating variant is created that nothing would take
    // over.
    if (!_pProxy)
        return CallStatus::NoConnection;
    GVariant* dict = nullptr;
    if (buildMapVariant(data, dict) != 0) {
        error.message = "empty map";
        error.code = 0;
        return CallStatus::Failed;
    }
    g_autoptr(GError) callError = nullptr;
    // There is no unref of dict: its floating reference is consumed when the call packs its
    // arguments.
    if (!vesk_manager__call_set_map_message_sync(_pProxy.get(), appId, type, dict, nullptr, &callError))
        return failed(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callGetWifi(
    std::string& ssid, std::string& passphrase, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    g_autofree gchar* outSsid = nullptr;
    g_autofree gchar* outPassphrase = nullptr;
    g_autoptr(GError) callError = nullptr;
    if (!vesk_manager__call_get_wifi_sync(_pProxy.get(), &outSsid, &outPassphrase, nullptr, &callError))
        return failed(callError, error);
    ssid = orEmpty(outSsid);
    passphrase = orEmpty(outPassphrase);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetWifi(
    const std::string& ssid, const std::string& passphrase, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    g_autoptr(GError) callError = nullptr;
    if (!vesk_manager__call_set_wifi_sync(
            _pProxy.get(), ssid.c_str(), passphrase.c_str(), nullptr, &callError))
        return failed(callError, error);
    return CallStatus::Done;
}
