#ifndef VESK_TESTS_SYSTEM_RELAYROADFIXTURE_H
#define VESK_TESTS_SYSTEM_RELAYROADFIXTURE_H

#include "GpioOnBusFixture.h"
#include "HeldThread.h"
#include "HttpTestClient.h"

#include "common/veskEncry.h"

#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

// veskHttpd and veskGpio (under the simulator's preload library) on the
// private bus with the manager service, and the views of a relay that the
// road's tests compare.
inline constexpr std::chrono::milliseconds kWait(15000);

class RelayRoad : public GpioOnBusFixture {
protected:
    // veskGpio's periodic look at the relays: its repeating timer of app 3.
    static constexpr int kRelayLookTimer = 9;

    void TearDown() override
    {
        _httpd.reset();
        GpioOnBusFixture::TearDown();
    }

    void startHttpd()
    {
        std::filesystem::create_directories(_root->path("/opt/vesk/config"));
        ASSERT_TRUE(writeSelfSignedCertificate(
            _root->path("/opt/vesk/config/server.pem"), _root->path("/opt/vesk/config/server.key")));
        _ports = std::make_unique<ReservedPorts>(2);
        const ReservedPorts& ports = *_ports;
        _port = ports[0];
        _httpd = std::make_unique<ChildProcess>(
            std::vector<std::string> { programPath("httpd/veskHttpd"), "--test", "--start" },
            options({ { "VESK_HTTP_PORT", std::to_string(ports[0]) },
                { "VESK_HTTPS_PORT", std::to_string(ports[1]) } }));
        ASSERT_TRUE(waitUntil([&] { return portAnswers(_port); }, kWait)) << _httpd->errors();
    }

    // The button list of a GET.
    nlohmann::json buttons()
    {
        HttpReply reply = httpRequest(_port, "GET", "/api/v1/device/buttons");
        return nlohmann::json::parse(reply.body, nullptr, false);
    }
    // The button of a relay (group 0 or 1) in a list; empty when absent.
    static nlohmann::json relayIn(const nlohmann::json& list, int group)
    {
        if (list.is_array())
            for (const nlohmann::json& button : list)
                if (button.value("group", -1) == group && button.value("type", "") == "button")
                    return button;
        return nlohmann::json::object();
    }
    nlohmann::json relay1() { return relayIn(buttons(), 0); }

    std::string item(int id)
    {
        GVariant* reply = bus().call("org.vesk.Manager", "GetItem", g_variant_new("(i)", id), "(ss)");
        if (!reply)
            return "";
        const gchar* key = nullptr;
        const gchar* value = nullptr;
        g_variant_get(reply, "(&s&s)", &key, &value);
        std::string text = value;
        g_variant_unref(reply);
        return text;
    }
    int logCount(const std::string& line)
    {
        const std::string errors = _gpio->errors();
        int count = 0;
        for (size_t at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1))
            ++count;
        return count;
    }

    // Cancels veskGpio's periodic look at the relays (its repeating timer of
    // at most a minute): empty when done, else why not.
    // required: no look armed is a failure; else one cancelled before
    // (veskGpio arms it again only when it starts) is fine.
    std::string cancelRelayLook(bool required = true)
    {
        for (const auto& [app, timer, mode, millis] : bus().listTimers())
            if (app == 3 && timer == kRelayLookTimer && mode == 3 && millis <= 60000) {
                GVariant* reply = bus().call(
                    "org.vesk.Manager", "SetTimeout", g_variant_new("(iiii)", 3, timer, 4, 0), nullptr);
                if (!reply)
                    return "the periodic look could not be cancelled";
                g_variant_unref(reply);
                return "";
            }
        return required ? "no periodic look armed" : "";
    }

    // Holds veskGpio's dispatch thread: the thread that logs the expiries of
    // the probe timer (the log's prefix carries its id), held where it waits
    // for work (a futex wait: held just after a log line it may still hold
    // the log's lock) and confirmed by its hold keeping the next expiry from
    // being handled. Those expiries log a line and do nothing else; the
    // periodic look is cancelled first, unless a hold before did. Empty when
    // held; else why not.
    std::string holdDispatchThread(HeldThread& held)
    {
        // Its expiries would come first once the thread goes on.
        const std::string cancelled = cancelRelayLook(false);
        if (!cancelled.empty())
            return "holding the dispatch thread: " + cancelled;
        const std::string probe = "onPropertyUpdateTimeOut::appId=[3] and id=[99]";
        GVariant* armed = bus().call(
            "org.vesk.Manager", "SetTimeout", g_variant_new("(iiii)", 3, 99, 3, 86400000), nullptr);
        if (!armed)
            return "holding the dispatch thread: the probe timer could not be armed";
        g_variant_unref(armed);
        int handled = logCount(probe);
        if (!bus().fireTimer(3, 99))
            return "holding the dispatch thread: the probe timer could not be fired";
        if (!waitUntil([&] { return logCount(probe) > handled; }, kWait))
            return "holding the dispatch thread: the probe timer's expiry was not handled";
        const pid_t tid = lastLogThread(probe);
        if (tid <= 0 || tid == _gpio->pid())
            return "holding the dispatch thread: no thread id in the line \"" + probe + "\"";
        const bool waiting = waitUntil(
            [&] {
                if (held.hold(tid) && HeldThread::heldInFutexWait(_gpio->pid(), tid))
                    return true;
                held.release();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return false;
            },
            kWait);
        if (!waiting)
            return "holding the dispatch thread: thread " + std::to_string(tid)
                + " was not held in a futex wait";
        handled = logCount(probe);
        if (!bus().fireTimer(3, 99))
            return "holding the dispatch thread: the probe timer could not be fired";
        if (waitUntil([&] { return logCount(probe) > handled; }, std::chrono::milliseconds(1000))) {
            held.release();
            return "holding the dispatch thread: thread " + std::to_string(tid)
                + " held, the probe timer's expiry was handled all the same";
        }
        return "";
    }
    // The id of the thread that logged the last line holding the text (the
    // third word of the log's prefix); 0 when there is none.
    pid_t lastLogThread(const std::string& text)
    {
        const std::string errors = _gpio->errors();
        const size_t at = errors.rfind(text);
        if (at == std::string::npos)
            return 0;
        const size_t start = errors.rfind('\n', at);
        std::istringstream line(errors.substr(start == std::string::npos ? 0 : start + 1));
        std::string level, time;
        long tid = 0;
        return line >> level >> time >> tid ? static_cast<pid_t>(tid) : 0;
    }

    // Holds veskGpio's relay poller between its request for relay 1's state
    // and the read of the answer: of the threads but the main and the
    // dispatch thread, the one whose hold stops the bus, held again at random
    // moments until that request is the last transfer. The board answers with
    // its state at the read. Empty when held; else why not, within 90 s.
    std::string holdPollerInRelay1Read(HeldThread& held, pid_t dispatch)
    {
        return holdPollerInRelayRead(held, dispatch, 0);
    }
    // The same for relay 1 (group 0) or relay 2 (group 1).
    std::string holdPollerInRelayRead(HeldThread& held, pid_t dispatch, int group)
    {
        // The poller's request for the relay's state.
        const std::vector<uint8_t> request = group == 0 ? std::vector<uint8_t> { 0x02, 0x05, 0x07 }
                                                        : std::vector<uint8_t> { 0x02, 0x06, 0x04 };
        const std::string task = "/proc/" + std::to_string(_gpio->pid()) + "/task/";
        std::minstd_rand random(12345);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        pid_t poller = 0;
        int stillHolds = 0; // holds of that thread in a row that kept the bus still
        int holds = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<pid_t> candidates;
            std::error_code gone;
            if (poller)
                candidates.push_back(poller);
            else
                for (std::filesystem::directory_iterator entry(task, gone), end; !gone && entry != end;
                     entry.increment(gone))
                    candidates.push_back(static_cast<pid_t>(std::stoi(entry->path().filename().string())));
            if (gone)
                return "holding the poller: veskGpio's threads cannot be listed: " + gone.message();
            for (pid_t tid : candidates) {
                if (tid == _gpio->pid() || tid == dispatch || !held.hold(tid))
                    continue;
                ++holds;
                const uint64_t seq = lastSeq();
                // On a busy machine the bus may also be still for a while
                // because the poller did not run: a thread taken for the
                // poller that lets the bus go on while held is not it, and
                // one is taken only once a second hold kept the bus still.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                stillHolds = lastSeq() == seq ? (tid == poller ? stillHolds + 1 : 1) : 0;
                poller = stillHolds > 0 ? tid : 0;
                if (stillHolds > 1) {
                    const auto recent = transfers(-1, seq > 3 ? seq - 3 : 0);
                    if (!recent.empty() && recent.back().address == 5 && recent.back().kind == 'W'
                        && recent.back().bytes == request)
                        return "";
                }
                held.release();
                // Off the poll's beat: a hold and release shift its steps.
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
                if (poller)
                    break; // that one again, to confirm it or catch it at the request
            }
        }
        return "holding the poller: within 90 s none of " + std::to_string(holds)
            + " holds of veskGpio's threads caught it between relay " + std::to_string(group + 1)
            + "'s request and its read";
    }

    // A relay's state on the board and in the hub's records: "true", "false",
    // or what was found instead.
    struct Sides {
        std::string board, item, stored, api;
        bool all(const std::string& state) const
        {
            return board == state && item == state && stored == state && api == state;
        }
    };
    static std::string valueText(const nlohmann::json& list, int group)
    {
        const nlohmann::json value = relayIn(list, group).value("value", nlohmann::json());
        return value.is_array() && value.size() == 1 && value[0].is_string() ? value[0].get<std::string>()
                                                                             : value.dump();
    }
    Sides sides(int group)
    {
        Sides s;
        const std::string relays = ctl("relays");
        const std::string name = "relay" + std::to_string(group + 1);
        s.board = relays.find(name + " on") != std::string::npos
            ? "true"
            : (relays.find(name + " off") != std::string::npos ? "false" : relays);
        s.item = item(900 + group);
        s.stored = valueText(nlohmann::json::parse(item(604), nullptr, false), group);
        s.api = valueText(buttons(), group);
        return s;
    }
    static std::string describe(const Sides& s)
    {
        return "board " + s.board + ", item " + s.item + ", item 604 " + s.stored + ", API " + s.api;
    }
    std::string text(int id)
    {
        GVariant* reply = bus().call("org.vesk.Manager", "GetText", g_variant_new("(i)", id), "(si)");
        if (!reply)
            return "";
        const gchar* value = nullptr;
        gint32 length = 0;
        g_variant_get(reply, "(&si)", &value, &length);
        std::string result = value;
        g_variant_unref(reply);
        return result;
    }
    // The switch-state text (text 6) of two relay states, in English.
    static std::string switchState(const std::string& relay1, const std::string& relay2)
    {
        auto word = [](const std::string& state) { return state == "true" ? " On " : " Off "; };
        return veskEncry::base64Encode(" " + std::string(word(relay1)) + " " + word(relay2));
    }
    // Empty when both relays reach the states given on every side (text 6
    // too) within the deadline and still show them a second later (twenty
    // of veskGpio's scaled seconds, some sixty polls); else what was found.
    std::string settlesAt(const std::string& relay1, const std::string& relay2,
        std::chrono::seconds deadline = std::chrono::seconds(30))
    {
        auto agree = [&] {
            return sides(0).all(relay1) && sides(1).all(relay2) && text(6) == switchState(relay1, relay2);
        };
        if (waitUntil(agree, deadline)) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (agree())
                return "";
        }
        return "relay 1 wanted " + relay1 + ": " + describe(sides(0)) + "; relay 2 wanted " + relay2 + ": "
            + describe(sides(1)) + "; text 6 " + veskEncry::base64Decode(text(6));
    }
    // GETs the list, sets a relay's button in it and POSTs it: true when
    // acknowledged.
    bool postRelay(int group, const std::string& state)
    {
        nlohmann::json list = buttons();
        bool found = false;
        for (nlohmann::json& button : list)
            if (button.value("group", -1) == group && button.value("type", "") == "button") {
                button["value"] = nlohmann::json::array({ state });
                found = true;
            }
        return found
            && httpRequest(_port, "POST", "/api/v1/device/buttons", {}, list.dump()).body
            == R"({ "returnCodeName": "Ok", "returnCode": 1 })";
    }

    // Switches a relay as the cloud's set-params call and veskCli do: its
    // register (item 900 or 901), then signal 500. True when both were
    // accepted.
    bool registerSwitch(int group, const std::string& state)
    {
        GVariant* reply = bus().call("org.vesk.Manager", "SetItem",
            g_variant_new("(iss)", 900 + group, group == 0 ? "0x00" : "0x01", state.c_str()), nullptr);
        if (!reply)
            return false;
        g_variant_unref(reply);
        reply = bus().call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", 500), "(b)");
        if (!reply)
            return false;
        g_variant_unref(reply);
        return true;
    }

    std::unique_ptr<ReservedPorts> _ports; // outlives the daemon that binds them
    std::unique_ptr<ChildProcess> _httpd;
    int _port = 0;
};

#endif
