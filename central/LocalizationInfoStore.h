#ifndef VESK_CENTRAL_LOCALIZATIONINFOSTORE_H
#define VESK_CENTRAL_LOCALIZATIONINFOSTORE_H

#include <string>

class DbusManagerClient;

// Interface language, the cloud's language, the current language, the postal
// address and the GPS position.
class LocalizationInfoStore {
public:
    explicit LocalizationInfoStore(DbusManagerClient* client);
    virtual ~LocalizationInfoStore();

    static std::string defaultLanguage();
    // -1 for a code outside the language table.
    int setLanguage(const std::string& code);
    int getLanguage(std::string& code);
    int resetLanguage();
    int resetToDefault();
    int getLanguageCodesJson(std::string& text);

    int getCurrentLanguage(std::string& code);
    int setCurrentLanguage(const std::string& code);
    int getLanguageZpc(std::string& code);
    int setLanguageZpc(const std::string& code);

    int setAddress(const std::string& address);
    int getAddress(std::string& address);

    // Item 710: base64 of {"lat":..,"lng":..}.
    int setGps(const std::string& gps);
    int getGps(std::string& gps);
    int setGpsLatLng(double latitude, double longitude);

private:
    DbusManagerClient* _pClient;
};

#endif
