/*
 * Shows and changes account, network and feature settings spread over several stores. Commands
 * without an argument are compared as whole lines in handle; the rest is split at blanks and
 * decided in handleWords by the first word and the word count. Text answers are collected in
 * _output and printed once at the end of handle, while flags and numbers are printed at once. This
 * relies on the base class emptying _output before each command.
 */
#include "cli/VeskUser.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "central/LocalizationInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/GeneralUtils.h"

#include <cstdio>

namespace {

// Builds one help line, cut at 127 characters. The format must hold exactly one %s, and the
// command has to come first because printHelpLine finds a line by its first word.
std::string usage(const char* format, const char* word)
{
    char line[128];
    std::snprintf(line, sizeof(line), format, word);
    return line;
}

} // namespace

VeskUser::VeskUser(DbusManagerClient* client)
    : VeskSub(client,
        { "back\n", "getUser\n", usage("%s  email pass\n", "setUser"), "getSSID\n",
            usage("%s  ssid pass\n", "setSSID"), "getURL\n", usage("%s  url\n", "setURL"), "getError\n",
            usage("%s  error\n", "setError"), usage("%s  <vi/en>\n", "loadLanguage"),
            usage("%s \n", "getLanguage"), usage("%s  key_string\n", "getTextId"), "getFactoryDeviceId\n",
            "CreateVirtualDevice\n", usage("%s  1/0\n", "setPortalHttps"), "getWifiEnabled\n",
            usage("%s  1/0\n", "setWifiEnabled"), usage("%s  1/0\n", "setSensorEnabled"),
            "getSensorEnabled\n", usage("%s  1/0\n", "setOledEnabled"), "getOledEnabled\n",
            usage("%s  1/2\n", "setAlwaysConnect"), "getAlwaysConnect\n",
            usage("%s  url\n", "setTelegramURL"), "getTelegramURL\n" },
        { "back", "helper", "getUser", "setUser", "getSSID", "setSSID", "getURL", "setURL", "setError",
            "getError", "loadLanguage", "getLanguage", "getTextId", "getFactoryDeviceId",
            "CreateVirtualDevice", "setPortalHttps", "getWifiEnabled", "setWifiEnabled", "getSensorEnabled",
            "setOledEnabled", "getOledEnabled", "setAlwaysConnect", "getAlwaysConnect", "setTelegramURL",
            "getTelegramURL" })
{
}

void VeskUser::handle(const std::string& line)
{
    if (line == "getUser") {
        std::string email, password;
        _pClient->getUserInfoStore()->getUser(email, password);
        _output = email + "," + password;
    } else if (line == "getURL") {
        _pClient->getRestfulInfoStore()->getQuorDefaultUrl(_output);
    } else if (line == "getTelegramURL") {
        _pClient->getSocialMediaInfoStore()->getTelegramUrl(_output);
    } else if (line == "getSSID") {
        std::string ssid, passphrase;
        _pClient->getWifi(ssid, passphrase);
        // The comma is added even when both parts are empty, so this command prints at least ",".
        _output = ssid + "," + passphrase;
    } else if (line == "getWifiEnabled") {
        bool on = false;
        _pClient->getHttpdInfoStore()->getWifiEnabled(on);
        std::puts(on ? "TRUE" : "FALSE");
    } else if (line == "getSensorEnabled" || line == "getOledEnabled") {
        bool on = false;
        // Both commands share the output format, so only the getter is chosen here.
        if (line == "getSensorEnabled")
            _pClient->getGpioInfoStore()->getSensorEnabled(on);
        else
            _pClient->getGpioInfoStore()->getOledEnabled(on);
        std::printf("%d\n", on ? 1 : 0);
    } else if (line == "getAlwaysConnect") {
        int mode = 0;
        _pClient->getRestfulInfoStore()->getAlwaysConnect(mode);
        std::printf("%d\n", mode);
    } else if (line == "getLanguage") {
        std::string code;
        _pClient->getLocalizationInfoStore()->getLanguage(code);
        std::printf("language=[%s]\n", code.c_str());
    } else if (line == "getFactoryDeviceId") {
        std::string manufacturerId, factoryDeviceId;
        _pClient->getSystemInfoStore()->getFactoryInfo(manufacturerId, factoryDeviceId);
        std::printf(
            "Manufacturer ID:[%s], Factory ID:[%s]\n", manufacturerId.c_str(), factoryDeviceId.c_str());
    } else if (line == "getError" || line == "CreateVirtualDevice" || line.rfind("setError", 0) == 0) {
        // Listed in the help, nothing to do.
    } else {
        // Commands with arguments end up here, and so do unknown words and empty lines.
        handleWords(splitWords(line));
    }
    // Also prints what handleWords left in _output, such as the text found by getTextId.
    if (!_output.empty())
        std::printf("%s\n", _output.c_str());
}

// The order of the branches matters: too many words are turned away first, then numbers out of
// range, and only then are commands carried out. An unknown command of up to three words matches
// no branch and prints nothing.
void VeskUser::handleWords(const std::vector<std::string>& words)
{
    const std::string& first = words[0];
    // Picks the format by the command. Anything but setUser and setSSID gets the url form, so it
    // should be called only for those two and the URL commands.
    auto helpLine = [&first]() {
        const char* format = first == "setUser" ? "%s  email pass\n"
            : first == "setSSID"                ? "%s  ssid pass\n"
                                                : "%s  url\n";
        std::printf(format, first.c_str());
    };
    // These commands take a number that must be range-checked before it is used: number() turns a
    // value that does not fit into 0, and "setWifiEnabled 3000000000" would switch Wi-Fi off.
    const bool setsNumber = first == "setWifiEnabled" || first == "setSensorEnabled"
        || first == "setOledEnabled" || first == "setAlwaysConnect";
    // No value can contain a blank: "setSSID My Home secret" makes four words, prints the help and
    // changes nothing.
    if (words.size() >= 4) {
        printHelp();
    } else if (words.size() == 2 && setsNumber && outOfRange(words[1])) {
        printHelpLine(first);
    } else if (words.size() == 3 && first == "setUser") {
        _pClient->getUserInfoStore()->setUser(words[1], words[2]);
    } else if (words.size() == 3 && first == "setSSID") {
        _pClient->setWifi(words[1], words[2]);
    } else if (words.size() == 2 && first == "setURL") {
        _pClient->getRestfulInfoStore()->setQuorDefaultUrl(words[1]);
    } else if (words.size() == 2 && first == "setTelegramURL") {
        _pClient->getSocialMediaInfoStore()->setTelegramUrl(words[1]);
    } else if (words.size() == 2 && first == "setWifiEnabled") {
        // Any number but 0 switches on, so 2 works like 1. Text without a leading number reads as
        // 0 and switches off.
        _pClient->getHttpdInfoStore()->setWifiEnabled(number(words[1]) != 0);
    } else if (words.size() == 2 && first == "setSensorEnabled") {
        _pClient->getGpioInfoStore()->setSensorEnabled(number(words[1]) != 0);
    } else if (words.size() == 2 && first == "setOledEnabled") {
        _pClient->getGpioInfoStore()->setOledEnabled(number(words[1]) != 0);
    } else if (words.size() == 2 && first == "setAlwaysConnect") {
        // Passed on as a number and not reduced to on or off, since this setting is a mode.
        _pClient->getRestfulInfoStore()->setAlwaysConnect(number(words[1]));
    } else if (words.size() == 2 && first == "getTextId") {
        // The key is echoed first; its text follows on the next line when handle prints _output.
        std::printf("%s\n", words[1].c_str());
        std::wstring text;
        _pClient->getTextId(words[1], text);
        _output = GeneralUtils::wstringToUtf8(text);
    } else if (words.size() == 2 && first == "loadLanguage") {
        // The store takes the bare language code.
        _pClient->getLocalizationInfoStore()->setLanguage(words[1]);
    } else if (words.size() == 2 && (first == "setUser" || first == "setSSID")) {
        // Two words mean that the second value is missing, so the expected form is shown and
        // nothing is stored.
        helpLine();
    } else if (words.size() == 1
        && (first == "setUser" || first == "setSSID" || first == "setURL" || first == "setTelegramURL")) {
        helpLine();
    }
}
