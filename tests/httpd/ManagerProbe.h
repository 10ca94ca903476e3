#ifndef VESK_TESTS_HTTPD_MANAGERPROBE_H
#define VESK_TESTS_HTTPD_MANAGERPROBE_H

#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// Texts, item keys and the Wi-Fi pair of the manager service, read and set
// on the test's own bus connection.
inline std::string managerText(PrivateBus& bus, int id)
{
    GVariant* reply = bus.call("org.vesk.Manager", "GetText", g_variant_new("(i)", id), "(si)");
    if (reply == nullptr)
        return "<no reply>";
    const char* text = nullptr;
    int length = 0;
    g_variant_get(reply, "(&si)", &text, &length);
    std::string value = text;
    g_variant_unref(reply);
    return value;
}

inline void setManagerText(PrivateBus& bus, int id, const std::string& text)
{
    GVariant* reply = bus.call("org.vesk.Manager", "SetText",
        g_variant_new("(isi)", id, text.c_str(), static_cast<int>(text.size())), "()");
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
}

inline std::string managerItemKey(PrivateBus& bus, int id)
{
    GVariant* reply = bus.call("org.vesk.Manager", "GetItem", g_variant_new("(i)", id), "(ss)");
    if (reply == nullptr)
        return "<no reply>";
    const char* key = nullptr;
    const char* value = nullptr;
    g_variant_get(reply, "(&s&s)", &key, &value);
    std::string text = key;
    g_variant_unref(reply);
    return text;
}

// The Wi-Fi pair: name, passphrase.
inline std::pair<std::string, std::string> managerWifi(PrivateBus& bus)
{
    GVariant* reply = bus.call("org.vesk.Manager", "GetWifi", nullptr, "(ss)");
    if (reply == nullptr)
        return { "<no reply>", "" };
    const char* ssid = nullptr;
    const char* passphrase = nullptr;
    g_variant_get(reply, "(&s&s)", &ssid, &passphrase);
    std::pair<std::string, std::string> pair { ssid, passphrase };
    g_variant_unref(reply);
    return pair;
}

// The signals sent since the reset ("signal 14"), apart from signal 4 (a
// portal user is active), which every token path raises, and heartbeats.
inline std::vector<std::string> handlerSignals(PrivateBus& bus)
{
    std::vector<std::string> signals;
    for (const std::string& entry : bus.journal()) {
        if (entry.rfind("signal ", 0) != 0 || entry == "signal 4")
            continue;
        int id = std::stoi(entry.substr(7));
        if (id < 600 || id > 699)
            signals.push_back(entry);
    }
    return signals;
}

#endif
