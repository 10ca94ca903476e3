// The interactive exchange: one poll posts the hub's toggles, buttons,
// sensors and pending requests; the reply switches relays and toggles,
// installs scripts, delivers weather data and announces a new configuration.
#include "socialmedia/TelegramUpdater.h"

#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/RegexUtils.h"
#include "common/veskEncry.h"
#include "records/JsonHttpd.h"
#include "records/JsonHttpdDeviceInfo.h"
#include "records/JsonReturnCode.h"
#include "records/JsonSizedData.h"
#include "records/JsonStringArray.h"
#include "socialmedia/JsonTelegramTransport.h"

#include <algorithm>
#include <cstdint>

namespace {

using Entry = JsonTelegramTransport::JsonTelegramTransport;
using Button = JsonHttpd::JsonHttpdButton;

// The id ties a row to two switch statements: updateInteractive reads the state by it and
// applyToggles writes it. A new row needs a case in both.
struct Toggle {
    int id;
    const char* english;
    const char* textId;
};

// In the order the service shows them.
const Toggle kToggles[] = {
    { 2, "Sensor", "TextId_bot_0100" },
    { 3, "Offline alert", "TextId_bot_0102" },
    { 5, "Online alert", "TextId_bot_0104" },
    { 1, "Visual programming", "TextId_bot_0101" },
    { 4, "Automation", "TextId_bot_0103" },
};

Entry makeEntry(const std::string& name, const std::string& type, const std::string& value)
{
    Entry entry;
    entry.name = name;
    entry.type = type;
    entry.value = value;
    return entry;
}

bool is(const std::string& text, const char* known)
{
    return RegexUtils::equalsIgnoreCase(text, known);
}

bool isTrueOrFalse(const std::string& text)
{
    return is(text, "true") || is(text, "false");
}

// Decides whether a received button may overwrite the value of a current one. Group, type and id
// must be equal, and then the new value must have the form its type demands.
bool accepts(const Button& current, const Button& received)
{
    if (current.group != received.group || current.type != received.type || current.id != received.id)
        return false;
    // A plain button takes exactly one value, true or false in any case.
    if (is(current.type, "button"))
        return received.value.size() == 1 && isTrueOrFalse(received.value[0]);
    // An alarm takes three values: a state, on or off, and a time with a colon in at most 8
    // characters. For example true, on, 06:30 passes, and 06:30:00 just fits with its 8
    // characters.
    if (is(current.type, "alarm"))
        return current.value.size() == 3 && received.value.size() == 3 && isTrueOrFalse(received.value[0])
            && (is(received.value[1], "on") || is(received.value[1], "off"))
            && received.value[2].find(':') != std::string::npos && received.value[2].size() <= 8;
    // Other types are refused, so a button of another type keeps the hub's value whatever the
    // service sends.
    return false;
}

// The received buttons (JSON text) that differ from those this poll reported
// (base64 of JSON text): the owner's changes. The others the service only
// echoes, and a switch made on the hub since the report keeps its state.
std::string changedButtons(const std::string& received, const std::string& reported)
{
    const std::vector<Button> sent
        = nlohmann::json::parse(veskEncry::base64Decode(reported)).get<std::vector<Button>>();
    nlohmann::json changed = nlohmann::json::array();
    for (const Button& button : nlohmann::json::parse(received).get<std::vector<Button>>()) {
        // Say button 4 was reported as false and was then switched on at the hub. A received false
        // equals the report and is left out, so the hub stays on; a received true differs and is
        // passed on. The label is not compared, so a new text alone does not count as a change.
        const bool echoed = std::any_of(sent.begin(), sent.end(), [&](const Button& old) {
            return old.type == button.type && old.group == button.group && old.id == button.id
                && old.value == button.value;
        });
        if (!echoed)
            changed.push_back(button);
    }
    // When all buttons were echoed this is an empty array, and the merge then changes nothing.
    return changed.dump();
}

} // namespace

void TelegramUpdater::mergeInteractiveButtons(const std::string& received, std::vector<Button>& current)
{
    // The whole text is parsed before the first value is replaced, so a text that throws leaves
    // current untouched.
    const std::vector<Button> list = nlohmann::json::parse(received).get<std::vector<Button>>();
    for (const Button& button : list)
        for (Button& target : current)
            if (accepts(target, button)) {
                target.value = button.value;
                // A received button changes at most one target, the first that accepts it.
                // Received buttons without a match are dropped, so the service can neither add nor
                // remove a button.
                break;
            }
}

void TelegramUpdater::applyToggles(const std::string& text, long stamp)
{
    const std::vector<Button> list = nlohmann::json::parse(text).get<std::vector<Button>>();
    // This stamp is what the next poll reports and what later replies are measured against. A
    // reply that repeats it is no longer newer and is not applied a second time.
    getGpioInfoStore()->setLastGpioUpdateTimestamp(stamp);
    for (const Button& element : list) {
        VESK_LOG_INFO("updateInteractive: type =%s\n", forLog(element.type).c_str());
        // Only the first value of a check box counts, and it must read true or false. A bad
        // element is skipped on its own and the rest of the list still takes effect.
        if (!is(element.type, "checkBox") || element.value.empty() || !isTrueOrFalse(element.value[0]))
            continue;
        const bool state = is(element.value[0], "true");
        switch (element.id) {
        case 1:
            getHttpdInfoStore()->setBlocklyEnabled(state);
            break;
        case 2:
            getGpioInfoStore()->setSensorEnabled(state);
            break;
        case 3:
            getSocialMediaInfoStore()->setOffline(state);
            break;
        case 4:
            getHttpdInfoStore()->setASEnabled(state);
            break;
        case 5:
            getSocialMediaInfoStore()->setOnline(state);
            break;
        default:
            break;
        }
    }
}

// Returns 1 only when button values from the service were stored, 0 when the poll ended without
// that, and -1 when the device is blocked or the exchange or a parse failed. forceButtons sends
// the buttons even if they equal those of the last poll.
int TelegramUpdater::updateInteractive(bool forceButtons)
{
    if (_blocked)
        return -1;
    if (!_restfulStarted || !_bearerTokenValid)
        return 0;
    // The flag is set along with the message, so later polls do not repeat the greeting.
    if (!_greetingSent) {
        _greetingSent = true;
        setPriorityMessage(kAppId, 1, "TextId_bot_0004");
    }
    GpioInfoStore* gpio = getGpioInfoStore();
    SocialMediaInfoStore* social = getSocialMediaInfoStore();

    std::vector<Entry> entries;
    long stamp = 0;
    gpio->getLastGpioUpdateTimestamp(stamp);
    entries.push_back(makeEntry("jsonTimestamp", "int", std::to_string(stamp)));

    std::vector<Button> toggles;
    for (const Toggle& toggle : kToggles) {
        bool state = false;
        switch (toggle.id) {
        case 1:
            getHttpdInfoStore()->getBlocklyEnabled(state);
            break;
        case 2:
            gpio->getSensorEnabled(state);
            break;
        case 3:
            social->getOffline(state);
            break;
        case 4:
            getHttpdInfoStore()->getASEnabled(state);
            break;
        // Id 5 ends up here because the other four ids of the table have their own case. A row
        // with a new id and no case would report the online alert state.
        default:
            social->getOnline(state);
            break;
        }
        Button button;
        button.type = "checkBox";
        button.group = 1;
        button.id = toggle.id;
        button.text = toggle.english;
        getTextIdBase64(toggle.textId, button.text);
        // The marker stands directly before the text without a separator. An empty label stays
        // empty and gets no marker.
        if (!button.text.empty())
            button.text = "text/base64" + button.text;
        button.value = { state ? "true" : "false" };
        toggles.push_back(button);
    }
    std::string body;
    std::string buttonsValue;
    std::string sensorsValue;
    try {
        entries.push_back(makeEntry(
            "jsonHttpdConfig", "base64/json", veskEncry::base64Encode(nlohmann::json(toggles).dump())));
        std::string m2m;
        gpio->getM2MSensorsText(m2m);
        if (!m2m.empty())
            entries.push_back(makeEntry("jsonM2M", "string", m2m));
        // The two network values go out only as a pair, and are repeated with each poll until a
        // list reply has arrived and _networkReported is set.
        if (!_networkReported && !_md5Wifi.empty() && !_privateIpv4.empty()) {
            entries.push_back(makeEntry("md5Wifi", "string", _md5Wifi));
            entries.push_back(makeEntry("privateIpv4", "string", _privateIpv4));
        }
        // The weather callbacks only raise these flags; the request itself travels with the next
        // poll. The GPS request is repeated until a weather answer clears its flag, while the
        // forecast flag already falls when a list reply arrives.
        if (_weatherForecastRequested)
            entries.push_back(makeEntry("jsonWeatherForecast", "int", std::to_string(_weatherForecastValue)));
        if (_weatherGpsRequested) {
            std::string request;
            social->getWeatherForecastRequest(request);
            entries.push_back(makeEntry("jsonWeatherGPS", "base64/json", request));
        }
        // The value goes out as it is stored although the type says base64/json, so _gps has to
        // hold encoded text already.
        if (!_gps.empty())
            entries.push_back(makeEntry("jsonGPS", "base64/json", _gps));
        std::vector<Button> buttons;
        gpio->getPhysButtons(buttons);
        // The buttons are encoded even when they are not sent, because the same text later serves
        // as the report that changedButtons compares the reply with.
        buttonsValue = veskEncry::base64Encode(nlohmann::json(buttons).dump());
        if (forceButtons || buttonsValue != _lastButtons)
            entries.push_back(makeEntry("jsonButtons", "base64/json", buttonsValue));
        JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
        gpio->getSensorData(info);
        sensorsValue = veskEncry::base64Encode(nlohmann::json(info).dump());
        if (sensorsValue != _lastSensors)
            entries.push_back(makeEntry("jsonSensors", "base64/json", sensorsValue));
        body = JsonTelegramTransport::toJsonText(entries);
    } catch (const std::exception&) {
        // A stored text that is not UTF-8 cannot go out as JSON.
        VESK_LOG_ERROR("updateInteractive: try catch\n");
        // Nothing has been cached or cleared up to this point, so the pending requests are still
        // there for the next poll.
        return -1;
    }

    std::string hardwareId;
    getSystemInfoStore()->getHardwareId(hardwareId);
    std::string bearer;
    social->getTelegramToken(bearer);
    // A poll that is not sent leaves the caches alone, so that the changes
    // go out with the next one.
    if (hardwareId.empty() || bearer.empty())
        return 0;
    // The caches take the new values before the request goes out. Each failing exit below
    // therefore clears them again; otherwise the next poll would find no difference and leave out
    // data the service may not have received.
    _lastButtons = buttonsValue;
    _lastSensors = sensorsValue;
    std::string reply;
    if (request("POST", "/device/oauth/updateInteractive", body, tokenHeaders(hardwareId, bearer), reply)
        != 0) {
        VESK_LOG_INFO("updateInteractive: Can't connect to Resource\n");
        _lastButtons.clear();
        _lastSensors.clear();
        return -1;
    }
    if (reply.empty()) {
        _lastButtons.clear();
        _lastSensors.clear();
        return 0;
    }
    JsonReturnCode code;
    if (code.parse(reply) == 0) {
        // A bare return code carries no entries. Code 1 keeps the bearer token, any other drops
        // it, and in both cases the weather and GPS requests stay pending.
        if (code.getReturnCode() != 1)
            dropBearerToken();
        _lastButtons.clear();
        _lastSensors.clear();
        return 0;
    }
    // A reply that is neither empty nor a bare return code counts as receipt of this poll, so what
    // has to be delivered only once is released here.
    _weatherForecastRequested = false;
    _gps.clear();
    if (!_md5Wifi.empty() && !_privateIpv4.empty())
        _networkReported = true;

    int result = 0;
    try {
        std::vector<Entry> received;
        JsonTelegramTransport::parseList(reply, received);
        long receivedStamp = 0;
        std::string receivedButtons;
        std::string receivedToggles;
        // Toggles and buttons are only collected in this loop, because the stamp that decides
        // about them may come later in the list. Scripts, weather data, M2M text and the
        // configuration id take effect at once, whatever the stamp says.
        for (const Entry& entry : received) {
            if (entry.name.empty() || entry.value.empty())
                continue;
            if (is(entry.name, "jsonTimestamp")) {
                // An unreadable stamp becomes 0, which is not newer than a stored stamp of 0 or
                // more, so such a reply changes no toggles or buttons.
                if (!GeneralUtils::stringToLong(entry.value, receivedStamp))
                    receivedStamp = 0;
            } else if (is(entry.name, "jsonButtons")) {
                receivedButtons = veskEncry::base64Decode(entry.value);
            } else if (is(entry.name, "jsonHttpdConfig")) {
                receivedToggles = veskEncry::base64Decode(entry.value);
            } else if (is(entry.name, "jsonConfigIdDevice")) {
                // Only a timeout is started here, so the follow-up runs outside this exchange.
                // _configId stays as it is, and until it changes each reply with the new id starts
                // the timeout again.
                if (entry.value != _configId)
                    getTimerInfoStore()->startTimeout(TIMER_ID_TIMEOUT_USER_TOKENS, 1000);
            } else if (is(entry.name, "jsonM2M")) {
                gpio->setText301(entry.value);
            } else if (is(entry.name, "jsonInterpreter") || is(entry.name, "JsonMachineLearning")) {
                // The service may send the same script again, and the comparison keeps it from
                // being installed twice. _lastScript is shared by both kinds of script and is set
                // before the import, so it also remembers one that was refused.
                if (entry.value != _lastScript) {
                    _lastScript = entry.value;
                    JsonSizedData sized;
                    sized.setData(entry.value);
                    sized.setLen(static_cast<int>(entry.value.size()));
                    std::string framed;
                    sized.toJson(framed);
                    const bool installed = is(entry.name, "jsonInterpreter")
                        ? getHttpdInfoStore()->importInterpreterScriptAS(framed)
                        : getHttpdInfoStore()->importInterpreterScriptML(framed);
                    if (installed)
                        tellOwner("TextId_notify_104",
                            "Updated the artificial intelligence  file from Telegram successfully");
                    else
                        tellOwner("TextId_notify_105",
                            "Could not update the artificial intelligence file from Telegram");
                } else {
                    tellOwner("TextId_notify_106", "The same configuration");
                }
            } else if (is(entry.name, "jsonWeatherForecast") || is(entry.name, "jsonWeatherGPS")) {
                // Either kind of answer ends both weather requests.
                _weatherForecastRequested = false;
                _weatherGpsRequested = false;
                social->writeWeatherData(entry.value);
                JsonStringArray strings;
                strings.parse(veskEncry::base64Decode(entry.value));
                // Two or more strings are a forecast, and only then does the request count against
                // the daily allowance. A single string is treated as a failed geocoding, which the
                // owner is told once until a forecast succeeds again.
                if (strings.strings.size() >= 2) {
                    social->incrementWeatherCount();
                    _geocodeFailureNotified = false;
                } else if (strings.strings.size() == 1 && !_geocodeFailureNotified) {
                    _geocodeFailureNotified = true;
                    tellOwner("TextId_notify_109", "Unable to geocode");
                }
            }
        }

        long current = 0;
        // The stamp is read again instead of using the one that was sent: if a change at the hub
        // moved it during the exchange, the reply is measured against the later value.
        gpio->getLastGpioUpdateTimestamp(current);
        // Both stamps are compared as signed 32-bit numbers, and an equal one is not newer: with
        // 500 stored, a received 500 ends here and 501 is applied.
        if (static_cast<int32_t>(receivedStamp) <= static_cast<int32_t>(current))
            return 0;
        if (!receivedToggles.empty())
            applyToggles(receivedToggles, receivedStamp);
        if (!receivedButtons.empty()) {
            std::vector<Button> buttons;
            // The buttons are read afresh, so a switch made while the request was under way is
            // kept unless the owner changed that same button.
            gpio->getPhysButtons(buttons);
            mergeInteractiveButtons(changedButtons(receivedButtons, buttonsValue), buttons);
            gpio->setPhysButtons(buttons);
            // The signal follows the store, so the web server finds the new values when it reads
            // them.
            signalWebServerPhysButtonsChanged();
            result = 1;
        }
    } catch (const std::exception&) {
        VESK_LOG_ERROR("updateInteractive: try catch\n");
        return -1;
    }
    return result;
}
