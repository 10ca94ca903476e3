/*
 * Turns settings of the cloud connection into numbered items that DbusManagerClient reads and
 * writes. Text passes through setText, setNonEmpty and getText, while numbers and flags go to the
 * client directly. Bounds are applied on the write, on the read or on both, depending on the
 * setting, so a stored number can differ from the one read back. The location methods combine
 * items 704, 707 and 708 with the zone tables, and makeTimeToken takes its divisor from item 216.
 */
#include "central/RestfulInfoStore.h"

#include <algorithm>
#include <ctime>

#include "central/DbusManagerClient.h"
#include "common/CountryISOInfo.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/RegexUtils.h"
#include "common/UrlParts.h"
#include "common/veskEncry.h"
#include "records/UtcOffsetByZone.h"

namespace {
const char* const kDefaultZone = "Asia/Ho_Chi_Minh";
const char* const kDefaultZoneLabel = "UTC +07:00";

const int kPollingMin = 6000;
const int kPollingPrimaryMin = 7200000;
const int kPollingPrimaryMax = 43200000;
const int kPollingNodeMin = 300000;
const int kPollingNodeMax = 43200000;
// These bound a divisor applied to a time in seconds, so one token slot lasts from 1800 s (half an
// hour) to 43200 s (12 hours).
const int kDivisorMin = 1800;
const int kDivisorMax = 43200;
const int kPollingMaxBound = 240000;
// The setter accepts periods from kHeartBeatMin up, but reads are raised to kHeartBeatFloor: 45000
// is stored and comes back as 60000.
const int kHeartBeatMin = 30000;
const int kHeartBeatMax = 900000;
const int kHeartBeatFloor = 60000;
const int kHotspotFloor = 60000;
}

RestfulInfoStore::RestfulInfoStore(DbusManagerClient* client)
    : _client(client)
{
}

RestfulInfoStore::~RestfulInfoStore() = default;

int RestfulInfoStore::setText(int id, const char* key, const std::string& value)
{
    return _client ? _client->setItem(id, key, value) : -1;
}

// Empty text is refused before it reaches the client, so a missing URL cannot wipe the stored one.
// setText has no such check.
int RestfulInfoStore::setNonEmpty(int id, const char* key, const std::string& value)
{
    if (value.empty())
        return -1;
    return setText(id, key, value);
}

// The item's key lands in the member _key, which the callers ignore and the next read reuses.
// Without a client, out keeps its old content.
int RestfulInfoStore::getText(int id, std::string& out)
{
    return _client ? _client->getItem(id, _key, out) : -1;
}

// Both halves of item 200 carry data, so the key comes from the caller, and getNodeId reads both
// instead of going through getText.
int RestfulInfoStore::setNodeId(const std::string& key, const std::string& value)
{
    return _client ? _client->setItem(200, key, value) : -1;
}

int RestfulInfoStore::getNodeId(std::string& key, std::string& value)
{
    return _client ? _client->getItem(200, key, value) : -1;
}

int RestfulInfoStore::setDeviceId(const std::string& id)
{
    return setText(201, "deviceId", id);
}
int RestfulInfoStore::getDeviceId(std::string& out)
{
    return getText(201, out);
}
int RestfulInfoStore::setNodeAccessToken(const std::string& token)
{
    return setText(203, "nodeAccessToken", token);
}
int RestfulInfoStore::getNodeAccessToken(std::string& out)
{
    return getText(203, out);
}
int RestfulInfoStore::setEndpoint(const std::string& url)
{
    return setText(204, "endpoint", url);
}
int RestfulInfoStore::getEndpoint(std::string& out)
{
    return getText(204, out);
}
// Items 204 to 206 share the key "endpoint" and are told apart by number alone. Items 205 and 206
// refuse an empty URL, while setEndpoint can blank item 204.
int RestfulInfoStore::setEndpoint2(const std::string& url)
{
    return setNonEmpty(205, "endpoint", url);
}
int RestfulInfoStore::getEndpoint2(std::string& out)
{
    return getText(205, out);
}
int RestfulInfoStore::setEndpoint3(const std::string& url)
{
    return setNonEmpty(206, "endpoint", url);
}
int RestfulInfoStore::getEndpoint3(std::string& out)
{
    return getText(206, out);
}
int RestfulInfoStore::setQuorDefaultUrl(const std::string& url)
{
    return setNonEmpty(207, "QuorDefaultURL", url);
}

int RestfulInfoStore::getQuorDefaultUrl(std::string& out)
{
    // Cleared first, so that without a client the caller gets an empty string and not its previous
    // text.
    out.clear();
    return getText(207, out);
}

int RestfulInfoStore::setQuorEndpointUrl01(const std::string& url)
{
    return setNonEmpty(208, "QuorEndpoinUrl01", url);
}
int RestfulInfoStore::getQuorEndpointUrl01(std::string& out)
{
    return getText(208, out);
}
int RestfulInfoStore::setQuorEndpointUrl02(const std::string& url)
{
    return setNonEmpty(209, "QuorEndpoinUrl01", url);
}
int RestfulInfoStore::getQuorEndpointUrl02(std::string& out)
{
    return getText(209, out);
}
int RestfulInfoStore::setQuorEndpointUrl03(const std::string& url)
{
    return setNonEmpty(210, "QuorEndpoinUrl02", url);
}
int RestfulInfoStore::getQuorEndpointUrl03(std::string& out)
{
    return getText(210, out);
}
int RestfulInfoStore::setConfigId(const std::string& id)
{
    return setNonEmpty(217, "ConfigId", id);
}
int RestfulInfoStore::getConfigId(std::string& out)
{
    return getText(217, out);
}
int RestfulInfoStore::setSoftwareUpdateLocation(const std::string& location)
{
    return setText(218, "SoftwareUpdateLocation", location);
}
int RestfulInfoStore::getSoftwareUpdateLocation(std::string& out)
{
    return getText(218, out);
}
int RestfulInfoStore::setWsEndpointUrl(const std::string& url)
{
    return setNonEmpty(300, "WsEndpoinUrl", url);
}
int RestfulInfoStore::getWsEndpointUrl(std::string& out)
{
    return getText(300, out);
}
int RestfulInfoStore::setWsEndpointUrl01(const std::string& url)
{
    return setNonEmpty(301, "WsEndpoinUrl02", url);
}
int RestfulInfoStore::getWsEndpointUrl01(std::string& out)
{
    return getText(301, out);
}
int RestfulInfoStore::setWsEndpointUrl02(const std::string& url)
{
    return setNonEmpty(302, "WsEndpoinUrl02", url);
}
int RestfulInfoStore::getWsEndpointUrl02(std::string& out)
{
    return getText(302, out);
}

// The zone must be known to CountryISOInfo. That check is separate from the offset tables used
// further down, so the lookups there still handle a zone they do not hold.
int RestfulInfoStore::setTimezoneId(const std::string& zone)
{
    if (zone.empty())
        return -1;
    if (CountryISOInfo::indexOfZone(zone) < 0) {
        VESK_LOG_ERROR("Invalid timezone. TimezoneId=[%s]\n", LogText::escape(zone).c_str());
        return -1;
    }
    return setText(704, "TimezoneId", zone);
}

int RestfulInfoStore::getTimezoneId(std::string& out)
{
    return getText(704, out);
}
int RestfulInfoStore::setCity(const std::string& city)
{
    return setText(705, "city", city);
}
int RestfulInfoStore::getCity(std::string& out)
{
    return getText(705, out);
}

int RestfulInfoStore::setCountry(const std::string& code)
{
    if (CountryISOInfo::indexOfCode(code) < 0) {
        VESK_LOG_INFO("Invalid country.\n");
        return -1;
    }
    return setText(706, "Country", code);
}

int RestfulInfoStore::getCountry(std::string& out)
{
    return getText(706, out);
}
int RestfulInfoStore::setDate711(const std::string& date)
{
    return setText(711, "date", date);
}
int RestfulInfoStore::getDate711(std::string& out)
{
    return getText(711, out);
}
int RestfulInfoStore::setDate712(const std::string& date)
{
    return setText(712, "date", date);
}
int RestfulInfoStore::getDate712(std::string& out)
{
    return getText(712, out);
}

// Small periods are raised, not refused: 1000 is stored as 6000. The upper bound waits for the
// read, as it depends on item 221.
int RestfulInfoStore::setPollingNodePeriodScaled(int period)
{
    return _client ? _client->setInt(212, "pollingNodePeriodScaled", std::max(period, kPollingMin)) : -1;
}

int RestfulInfoStore::getPollingNodePeriodScaled(int& out)
{
    if (!_client)
        return -1;
    int rc = _client->getInt(212, "pollingNodePeriodScaled", out, 6000);
    if (rc != 0)
        return rc;
    int maximum = 0;
    int minimum = 0;
    getMaxPolingNodePeriod(maximum);
    getMixPollingNodePeriod(minimum);
    // The maximum is applied last and so wins if the two bounds cross. With a minimum of 6000 and
    // a maximum of 240000, a stored 500000 becomes 240000.
    if (out < minimum)
        out = minimum;
    if (out > maximum)
        out = maximum;
    return rc;
}

int RestfulInfoStore::setPollingNodePeriod213(int period)
{
    return _client ? _client->setInt(213, "pollingNodePeriod", period) : -1;
}

int RestfulInfoStore::getPollingNodePeriod213(int& out)
{
    // With no client the comma expression sets out to 0 and yields -1; the floor on the next line
    // then lifts out to 6000. The caller gets a usable period together with the error.
    int rc = _client ? _client->getInt(213, "pollingNodePeriod", out, 6000) : (out = 0, -1);
    out = std::max(out, kPollingMin);
    return rc;
}

// Only negative periods are refused here. The range is enforced on the read, so 0 is stored and
// comes back as 7200000.
int RestfulInfoStore::setPollingPrimay(int period)
{
    if (period < 0 || !_client)
        return -1;
    return _client->setInt(214, "pollingPrimay", period);
}

int RestfulInfoStore::getPollingPrimay(int& out)
{
    if (!_client)
        return -1;
    int rc = _client->getInt(214, "pollingPrimay", out, 0);
    if (rc == 0)
        out = std::min(std::max(out, kPollingPrimaryMin), kPollingPrimaryMax);
    return rc;
}

int RestfulInfoStore::setPollingNodePeriod(int period)
{
    if (period < 0 || !_client)
        return -1;
    return _client->setInt(215, "pollingNodePeriod", period);
}

int RestfulInfoStore::getPollingNodePeriod(int& out)
{
    if (!_client)
        return -1;
    int rc = _client->getInt(215, "pollingNodePeriod", out, 1800000);
    // A stored 1000 reads as 300000. The clamp is skipped after a failed read, so out is
    // meaningful only when the result is 0.
    if (rc == 0)
        out = std::min(std::max(out, kPollingNodeMin), kPollingNodeMax);
    return rc;
}

// Out-of-range values are refused, not moved to the nearest bound: 1799 gives -1 and 1800 is
// stored.
int RestfulInfoStore::setUnixTimerDevisor(int divisor)
{
    if (divisor < kDivisorMin || divisor > kDivisorMax || !_client)
        return -1;
    return _client->setInt(216, "unix_timer_devisor", divisor);
}

int RestfulInfoStore::getUnixTimerDevisor(int& out)
{
    if (!_client)
        return -1;
    int rc = _client->getInt(216, "unix_timer_devisor", out, 3600);
    // Applies the range again for values that reached item 216 without the setter, because
    // makeTimeToken divides by the result.
    if (rc == 0)
        out = std::min(std::max(out, kDivisorMin), kDivisorMax);
    return rc;
}

int RestfulInfoStore::setPollingNodePeriod219(int period)
{
    return _client ? _client->setInt(219, "pollingNodePeriod", period) : -1;
}

int RestfulInfoStore::getPollingNodePeriod219(int& out)
{
    int rc = _client ? _client->getInt(219, "pollingNodePeriod", out, 6000) : (out = 0, -1);
    out = std::max(out, kPollingMin);
    return rc;
}

int RestfulInfoStore::setMixPollingNodePeriod(int period)
{
    return _client ? _client->setInt(220, "mixPollingNodePeriod", period) : -1;
}

int RestfulInfoStore::getMixPollingNodePeriod(int& out)
{
    if (!_client)
        return -1;
    int rc = _client->getInt(220, "mixPollingNodePeriod", out, 6000);
    if (rc == 0)
        out = std::max(out, kPollingMin);
    return rc;
}

int RestfulInfoStore::setMaxPolingNodePeriod(int period)
{
    return _client ? _client->setInt(221, "maxPolingNodePeriod", period) : -1;
}

int RestfulInfoStore::getMaxPolingNodePeriod(int& out)
{
    if (!_client)
        return -1;
    int rc = _client->getInt(221, "maxPolingNodePeriod", out, kPollingMaxBound);
    // Only the top is capped: 500000 reads as 240000, while 100000 stays as it is.
    if (rc == 0)
        out = std::min(out, kPollingMaxBound);
    return rc;
}

// Modes other than 1 and 2 are ignored with result 0, so a 0 does not prove that item 303 was
// written.
int RestfulInfoStore::setAlwaysConnect(int mode)
{
    if (mode != 1 && mode != 2)
        return 0;
    return _client ? _client->setInt(303, "AlwaysConnect", mode) : -1;
}

int RestfulInfoStore::getAlwaysConnect(int& out)
{
    out = 0;
    if (!_client)
        return -1;
    int rc = _client->getInt(303, "AlwaysConnect", out, 1);
    // A failed read reports 0, a mode that setAlwaysConnect does not store, so callers can tell it
    // from a real one.
    if (rc != 0)
        out = 0;
    return rc;
}

int RestfulInfoStore::setHeartBeatPeriod(int period)
{
    if (period < kHeartBeatMin || period > kHeartBeatMax || !_client)
        return -1;
    return _client->setInt(304, "heartBeatPeriod", period);
}

int RestfulInfoStore::getHeartBeatPeriod(int& out)
{
    int rc = _client ? _client->getInt(304, "heartBeatPeriod", out, kHeartBeatFloor) : (out = 0, -1);
    out = std::max(out, kHeartBeatFloor);
    return rc;
}

int RestfulInfoStore::setHotspotPeriod(int period)
{
    return _client ? _client->setInt(404, "hotspotPeriod", period) : -1;
}

int RestfulInfoStore::getHotspotPeriod(int& out)
{
    if (!_client)
        return -1;
    int rc = _client->getInt(404, "hotspotPeriod", out, 150000);
    if (rc == 0)
        out = std::max(out, kHotspotFloor);
    return rc;
}

int RestfulInfoStore::setLanguageIsSetByZpc(bool value)
{
    return _client ? _client->setBool(703, "LanguageIsSetByZpc", value) : -1;
}

int RestfulInfoStore::getLanguageIsSetByZpc(bool& out)
{
    return _client ? _client->getBool(703, "LanguageIsSetByZpc", out, false) : -1;
}

int RestfulInfoStore::setTimezoneIsSetByZpc(bool value)
{
    return _client ? _client->setBool(707, "TimezoneIsSetByZpc", value) : -1;
}

int RestfulInfoStore::getTimezoneIsSetByZpc(bool& out)
{
    return _client ? _client->getBool(707, "TimezoneIsSetByZpc", out, false) : -1;
}

int RestfulInfoStore::setUtcTimeZoneOffset(int seconds)
{
    return _client ? _client->setInt(708, "UtcTimeZoneOffset", seconds) : -1;
}

int RestfulInfoStore::getUtcTimeZoneOffset(int& out)
{
    return _client ? _client->getInt(708, "UtcTimeZoneOffset", out, 25200) : -1;
}

// When several zones share a label, the first match in table order is used. The 0 says that the
// label was found, not that setTimezoneId succeeded.
int RestfulInfoStore::setTimezoneByLabel(const std::string& label)
{
    for (const auto& zone : UtcOffsetByZone) {
        if (zone.second == label) {
            setTimezoneId(zone.first);
            return 0;
        }
    }
    return -1;
}

// Goes from the offset to the first zone that has it, then to that zone's label. An offset that no
// zone has leaves out empty, and the result is still 0.
int RestfulInfoStore::getTimezoneLabelForOffset(int seconds, std::string& out)
{
    out.clear();
    for (const auto& zone : UtcSecondsByZone) {
        if (zone.second == seconds) {
            auto label = UtcOffsetByZone.find(zone.first);
            if (label != UtcOffsetByZone.end())
                out = label->second;
            break;
        }
    }
    return 0;
}

// out changes only when the stored zone is in the table, so the caller must give it a starting
// value.
int RestfulInfoStore::getOffsetOfTimezoneId(int& out)
{
    std::string zone;
    int rc = getTimezoneId(zone);
    if (!zone.empty()) {
        auto offset = UtcSecondsByZone.find(zone);
        if (offset != UtcSecondsByZone.end())
            out = offset->second;
    }
    return rc;
}

int RestfulInfoStore::getUtcOffset(int& out)
{
    // Item 707 picks the source: the offset in item 708 when the flag is set, otherwise the offset
    // looked up for the zone in item 704. The flag starts false, so without a client the zone path
    // is taken.
    bool setByCloud = false;
    getTimezoneIsSetByZpc(setByCloud);
    return setByCloud ? getUtcTimeZoneOffset(out) : getOffsetOfTimezoneId(out);
}

int RestfulInfoStore::getTimezoneLabel(std::string& out)
{
    std::string zone;
    getTimezoneId(zone);
    if (zone.empty())
        zone = kDefaultZone;
    auto label = UtcOffsetByZone.find(zone);
    if (label != UtcOffsetByZone.end()) {
        out = label->second;
    } else {
        out = kDefaultZoneLabel;
        // Also tries to replace the stored zone that has no label. The new one is the first zone
        // with the default label, which need not be kDefaultZone.
        setTimezoneByLabel(kDefaultZoneLabel);
    }
    return 0;
}

int RestfulInfoStore::makeTimeToken(
    const std::string& secret, const std::string& algorithm, std::string& token, std::string& divisorText)
{
    // Both outputs are emptied before the checks, so a failing call cannot leave an earlier token
    // behind.
    divisorText.clear();
    token.clear();
    int divisor = 0;
    // A failed read leaves no divisor: no token rather than a division by zero.
    if (getUnixTimerDevisor(divisor) != 0 || divisor <= 0 || algorithm != "SHA-256")
        return -1;
    // Integer division keeps the slot, and so the token, constant for one divisor's length. With
    // 3600, times 7200 to 10799 all give slot 2, and a secret "abc" is hashed as "abc2".
    long slot = static_cast<long>(time(nullptr)) / divisor;
    std::string joined = secret + std::to_string(slot);
    veskEncry::sha256Hex(joined, token);
    divisorText = std::to_string(divisor);
    return 0;
}

int RestfulInfoStore::splitUrl(
    const std::string& url, const std::string& suffix, std::string& base, std::string& path)
{
    const UrlParts parts = UrlParts::parse(url);
    // The 3 counts the characters "://". Scheme "https" and host "hub" give 5 + 3 + 3 = 11, the
    // earliest position where the path can start.
    const size_t prefixLength = parts.scheme.size() + 3 + parts.host.size();
    base = url;
    path = suffix;
    if (!parts.path.empty()) {
        // Searching from the end matters for short paths, since "/" also occurs in "://". The
        // position test rejects a match inside the scheme or host; base and path then keep their
        // defaults, the whole URL and the bare suffix.
        size_t at = url.rfind(parts.path);
        if (at != std::string::npos && at >= prefixLength) {
            base = url.substr(0, at);
            path = url.substr(at) + suffix;
        }
    }
    // Joining can double a slash: "/api/" with "/token" gives "/api//token", which becomes
    // "/api/token". base is left out of this so that its "://" survives.
    RegexUtils::replaceAll(path, "//", "/");
    return 0;
}
