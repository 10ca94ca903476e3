/*
 * Declares setter and getter pairs for cloud and location settings, with int result codes and
 * values returned through reference parameters. Setters may refuse or adjust a value and getters
 * may clamp one, so a pair is not always an exact mirror. The zone methods after the plain pairs
 * combine several items with lookup tables, and the private text helpers serve the string
 * settings.
 */
#ifndef VESK_CENTRAL_RESTFULINFOSTORE_H
#define VESK_CENTRAL_RESTFULINFOSTORE_H

#include <string>

class DbusManagerClient;

// Items of the cloud connection: ids, token, endpoints, polling and heartbeat
// periods with their bounds, and the hub's location settings. Also builds the
// time-based token and splits cloud URLs.
class RestfulInfoStore {
public:
    // The client is borrowed: the destructor does not delete it, so it must outlive this object.
    // It may be null, in which case item reads and writes fail with -1.
    explicit RestfulInfoStore(DbusManagerClient* client);
    virtual ~RestfulInfoStore();

    int setNodeId(const std::string& key, const std::string& value);
    int getNodeId(std::string& key, std::string& value);
    int setDeviceId(const std::string& id);
    int getDeviceId(std::string& out);
    int setNodeAccessToken(const std::string& token);
    int getNodeAccessToken(std::string& out);
    int setEndpoint(const std::string& url);
    int getEndpoint(std::string& out);
    int setEndpoint2(const std::string& url);
    int getEndpoint2(std::string& out);
    int setEndpoint3(const std::string& url);
    int getEndpoint3(std::string& out);
    int setQuorDefaultUrl(const std::string& url);
    int getQuorDefaultUrl(std::string& out);
    int setQuorEndpointUrl01(const std::string& url);
    int getQuorEndpointUrl01(std::string& out);
    int setQuorEndpointUrl02(const std::string& url);
    int getQuorEndpointUrl02(std::string& out);
    int setQuorEndpointUrl03(const std::string& url);
    int getQuorEndpointUrl03(std::string& out);
    int setConfigId(const std::string& id);
    int getConfigId(std::string& out);
    int setSoftwareUpdateLocation(const std::string& location);
    int getSoftwareUpdateLocation(std::string& out);
    int setWsEndpointUrl(const std::string& url);
    int getWsEndpointUrl(std::string& out);
    int setWsEndpointUrl01(const std::string& url);
    int getWsEndpointUrl01(std::string& out);
    int setWsEndpointUrl02(const std::string& url);
    int getWsEndpointUrl02(std::string& out);
    int setTimezoneId(const std::string& zone);
    int getTimezoneId(std::string& out);
    int setCity(const std::string& city);
    int getCity(std::string& out);
    int setCountry(const std::string& code);
    int getCountry(std::string& out);
    int setDate711(const std::string& date);
    int getDate711(std::string& out);
    int setDate712(const std::string& date);
    int getDate712(std::string& out);

    // Raised to at least 6000 on the write, then held between the bounds of items 220 and 221 on
    // the read.
    int setPollingNodePeriodScaled(int period);
    int getPollingNodePeriodScaled(int& out);
    int setPollingNodePeriod213(int period);
    int getPollingNodePeriod213(int& out);
    int setPollingPrimay(int period);
    int getPollingPrimay(int& out);
    int setPollingNodePeriod(int period);
    int getPollingNodePeriod(int& out);
    // Changing this value changes the slot length, and with it the tokens that makeTimeToken
    // builds.
    int setUnixTimerDevisor(int divisor);
    int getUnixTimerDevisor(int& out);
    int setPollingNodePeriod219(int period);
    int getPollingNodePeriod219(int& out);
    int setMixPollingNodePeriod(int period);
    int getMixPollingNodePeriod(int& out);
    int setMaxPolingNodePeriod(int period);
    int getMaxPolingNodePeriod(int& out);
    int setAlwaysConnect(int mode);
    int getAlwaysConnect(int& out);
    int setHeartBeatPeriod(int period);
    int getHeartBeatPeriod(int& out);
    int setHotspotPeriod(int period);
    int getHotspotPeriod(int& out);
    int setLanguageIsSetByZpc(bool value);
    int getLanguageIsSetByZpc(bool& out);
    int setTimezoneIsSetByZpc(bool value);
    int getTimezoneIsSetByZpc(bool& out);
    int setUtcTimeZoneOffset(int seconds);
    int getUtcTimeZoneOffset(int& out);

    // The label must equal the table's text exactly, in the form "UTC +07:00"; an unknown one
    // gives -1 and stores nothing.
    int setTimezoneByLabel(const std::string& label);
    int getTimezoneLabelForOffset(int seconds, std::string& out);
    int getOffsetOfTimezoneId(int& out);
    int getUtcOffset(int& out);
    // Not a pure read: when the stored zone has no label, the default label is returned and a
    // write to the zone item is attempted. The result is 0 in either case.
    int getTimezoneLabel(std::string& out);

    // token := lower-case hex SHA-256 of the secret followed by the current
    // time divided by the divisor of item 216; only "SHA-256" is known.
    int makeTimeToken(const std::string& secret, const std::string& algorithm, std::string& token,
        std::string& divisorText);
    // base followed by path is the URL with suffix appended, apart from doubled slashes in path,
    // which are merged. A URL without a path becomes base whole, and path is then just the suffix.
    int splitUrl(const std::string& url, const std::string& suffix, std::string& base, std::string& path);

    void resetToDefault() { }

private:
    int setText(int id, const char* key, const std::string& value);
    int setNonEmpty(int id, const char* key, const std::string& value);
    int getText(int id, std::string& out);

    DbusManagerClient* _client;
    // Scratch space that getText fills with the item's key. It makes the text getters change the
    // object, so they cannot be const, and threads sharing one object would share this string.
    std::string _key;
};

#endif
