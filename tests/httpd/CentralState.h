/*
 * Reads and changes the manager service's state over a private D-Bus, giving tests plain strings
 * in place of GVariant replies. Each helper makes one call, copies what it needs and releases the
 * reply. A reader returns empty strings when the call fails, while a setter fails the test.
 * snapshot() joins the readers into one map, so a test can compare the state before and after a
 * request, and signalsSince() does the like for signals in the journal.
 */
#ifndef VESK_TESTS_HTTPD_CENTRALSTATE_H
#define VESK_TESTS_HTTPD_CENTRALSTATE_H

#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// Texts, item keys and the Wi-Fi pair of the manager service, read and
// written from a test.
namespace CentralState {

inline std::pair<std::string, std::string> item(PrivateBus& bus, int id)
{
    GVariant* reply = bus.call("org.vesk.Manager", "GetItem", g_variant_new("(i)", id), "(ss)");
    if (reply == nullptr)
        return {};
    const char* key = nullptr;
    const char* value = nullptr;
    // "&s" lends pointers into the reply, so the strings must be copied before the reply is
    // released.
    g_variant_get(reply, "(&s&s)", &key, &value);
    std::pair<std::string, std::string> pair { key, value };
    g_variant_unref(reply);
    return pair;
}

inline std::string text(PrivateBus& bus, int id)
{
    GVariant* reply = bus.call("org.vesk.Manager", "GetText", g_variant_new("(i)", id), "(si)");
    if (reply == nullptr)
        return "";
    const char* value = nullptr;
    int length = 0;
    g_variant_get(reply, "(&si)", &value, &length);
    std::string result = value;
    g_variant_unref(reply);
    return result;
}

inline void setText(PrivateBus& bus, int id, const std::string& value)
{
    // The length sent is in bytes, not characters: "é" in UTF-8 counts as 2.
    GVariant* reply = bus.call("org.vesk.Manager", "SetText",
        g_variant_new("(isi)", id, value.c_str(), static_cast<int>(value.size())), nullptr);
    // A failed ASSERT leaves only this function; the calling test goes on, marked as failed.
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
}

inline std::pair<std::string, std::string> wifi(PrivateBus& bus)
{
    GVariant* reply = bus.call("org.vesk.Manager", "GetWifi", nullptr, "(ss)");
    if (reply == nullptr)
        return {};
    const char* ssid = nullptr;
    const char* passphrase = nullptr;
    g_variant_get(reply, "(&s&s)", &ssid, &passphrase);
    std::pair<std::string, std::string> pair { ssid, passphrase };
    g_variant_unref(reply);
    return pair;
}

inline void setWifi(PrivateBus& bus, const std::string& ssid, const std::string& passphrase)
{
    GVariant* reply = bus.call(
        "org.vesk.Manager", "SetWifi", g_variant_new("(ss)", ssid.c_str(), passphrase.c_str()), nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
}

// Every item and text in the lists and the Wi-Fi pair, as one comparable map.
inline std::map<std::string, std::string> snapshot(
    PrivateBus& bus, const std::vector<int>& items, const std::vector<int>& texts)
{
    // The prefixes keep an item and a text with the same id apart, as "item 4" and "text 4".
    std::map<std::string, std::string> state;
    for (int id : items) {
        auto [key, value] = item(bus, id);
        state["item " + std::to_string(id)] = key + "=" + value;
    }
    for (int id : texts)
        state["text " + std::to_string(id)] = text(bus, id);
    auto [ssid, passphrase] = wifi(bus);
    state["wifi"] = ssid + "=" + passphrase;
    return state;
}

// The signals of the manager's journal from entry `from` on, other than the
// allowed ones.
inline std::vector<std::string> signalsSince(PrivateBus& bus, size_t from, const std::vector<int>& allowed)
{
    std::vector<std::string> found;
    std::vector<std::string> journal = bus.journal();
    for (size_t i = from; i < journal.size(); ++i) {
        const std::string& entry = journal[i];
        bool skip = entry.rfind("signal ", 0) != 0;
        // The whole entry is compared, so allowing 60 does not hide "signal 604".
        for (int id : allowed)
            skip = skip || entry == "signal " + std::to_string(id);
        if (!skip)
            found.push_back(entry);
    }
    return found;
}

} // namespace CentralState

#endif
