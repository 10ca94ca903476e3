/*
 * Exercises DbusManagerClient mostly through FakeManagerClient, which records calls, keeps items
 * and texts in memory and can be told to fail upcoming calls. The tests separate input the client
 * refuses itself (-1, no recorded call, no service error) from calls that fail on the way, which
 * may reach the error hook. They also pin down when a getter writes its default back and how maps
 * convert to and from GVariant. Clients are built afresh within the tests; only the registered
 * instance is static, and its test leaves it cleared.
 */
#include "common/veskEncry.h"
#include "platform/hubbus/ManagerLimits.h"
#include "support/FakeManagerClient.h"

#include <gtest/gtest.h>

namespace {

TEST(DbusManagerClientItems, ValueOrKeyAbove1024BytesIsRefusedWithoutACall)
{
    FakeManagerClient client;
    EXPECT_EQ(client.setItem(7, "k", std::string(1024, 'v')), 0);
    EXPECT_EQ(client.itemValue(7).size(), 1024u);
    // The accepted 1024-byte write was recorded too, so the list is emptied first; otherwise the
    // check for no calls would fail.
    client.calls.clear();
    EXPECT_EQ(client.setItem(7, "k", std::string(1025, 'v')), -1);
    EXPECT_EQ(client.setItem(7, std::string(1025, 'k'), "v"), -1);
    EXPECT_TRUE(client.calls.empty());
    EXPECT_EQ(client.serviceErrors, 0);
    // The refused writes left the earlier value in place.
    EXPECT_EQ(client.itemValue(7).size(), 1024u);
}

// The client refuses what the service would refuse, so the default
// onServiceError never ends a program over a long value from outside.
TEST(DbusManagerClientItems, ValuesAboveTheServiceLimitsAreRefusedWithoutACall)
{
    // Lambdas without captures convert to a plain function pointer, which lets each row adapt a
    // different signature to one string argument.
    struct Case {
        const char* name;
        std::size_t limit;
        int (*call)(FakeManagerClient&, const std::string&);
    };
    const Case cases[] = {
        { "setText", ManagerLimits::maxTextLength,
            [](FakeManagerClient& c, const std::string& v) {
                return c.setText(9, v, static_cast<int>(v.size()));
            } },
        { "setWifi ssid", ManagerLimits::maxItemLength,
            [](FakeManagerClient& c, const std::string& v) { return c.setWifi(v, "pass"); } },
        { "setWifi passphrase", ManagerLimits::maxItemLength,
            [](FakeManagerClient& c, const std::string& v) { return c.setWifi("home", v); } },
        { "setPriorityMessage", ManagerLimits::maxMessageLength,
            [](FakeManagerClient& c, const std::string& v) { return c.setPriorityMessage(3, 1, v); } },
        { "setMapMessage", ManagerLimits::maxMessageLength,
            [](FakeManagerClient& c, const std::string& v) {
                // The key counts towards the limit: "k" is one byte and v.substr(1) is one byte
                // shorter than v, so key and value together are exactly v.size() bytes.
                return c.setMapMessage(3, 1, { { "k", v.substr(1) } });
            } },
        { "getTextId", ManagerLimits::maxItemLength,
            [](FakeManagerClient& c, const std::string& v) {
                std::wstring out;
                return c.getTextId(v, out);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeManagerClient client;
        // A string of exactly the limit goes out as one call, and one byte more goes out as none,
        // so an off-by-one in either direction fails here.
        EXPECT_EQ(c.call(client, std::string(c.limit, 'x')), 0);
        EXPECT_EQ(client.calls.size(), 1u);
        client.calls.clear();
        EXPECT_EQ(c.call(client, std::string(c.limit + 1, 'x')), -1);
        EXPECT_TRUE(client.calls.empty());
        EXPECT_EQ(client.serviceErrors, 0);
    }
}

TEST(DbusManagerClientItems, TextThatIsNotUtf8IsRefusedWithoutACall)
{
    FakeManagerClient client;
    // 0xC3 opens a two-byte UTF-8 sequence whose second byte is absent, so this four-byte string
    // ends in the middle of a character.
    const std::string bad = "caf\xC3";
    EXPECT_EQ(client.setItem(7, "k", bad), -1);
    EXPECT_EQ(client.setText(7, bad, 4), -1);
    EXPECT_EQ(client.setMapMessage(3, 1, { { "k", bad } }), -1);
    EXPECT_EQ(client.setPriorityMessage(3, 1, bad), -1);
    EXPECT_TRUE(client.calls.empty());
    EXPECT_EQ(client.serviceErrors, 0);
}

// One stored item and what getBool must make of it. An empty storedKey means nothing is stored;
// writtenBack tells whether the item must hold the default afterwards.
struct BoolCase {
    const char* storedKey;
    const char* storedValue;
    bool def;
    bool expected;
    bool writtenBack;
};

TEST(DbusManagerClientItems, GetBoolReadsOrWritesTheDefaultBack)
{
    // The default applies only when the key differs or the value is empty. A non-empty value other
    // than "true" reads false, so "yes" gives false even with a default of true.
    const BoolCase cases[] = {
        { "Flag", "true", false, true, false }, { "Flag", "TRUE", false, true, false }, // case is ignored
        { "Flag", "false", true, false, false }, { "Flag", "yes", true, false, false },
        { "Other", "true", false, false, true }, // another key
        { "Flag", "", true, true, true }, // empty value counts as missing
        { "", "", false, false, true }, // nothing stored
    };
    for (const BoolCase& c : cases) {
        SCOPED_TRACE(std::string(c.storedKey) + "=" + c.storedValue);
        FakeManagerClient client;
        if (*c.storedKey)
            client.putItem(40, c.storedKey, c.storedValue);
        // Starts as the opposite of the expected result, so a getter that never assigns out is
        // caught.
        bool out = !c.expected;
        EXPECT_EQ(client.getBool(40, "Flag", out, c.def), 0);
        EXPECT_EQ(out, c.expected);
        if (c.writtenBack) {
            EXPECT_EQ(client.itemKey(40), "Flag");
            EXPECT_EQ(client.itemValue(40), c.def ? "true" : "false");
        } else {
            // A value that was read stays exactly as stored; "TRUE", for instance, is not
            // rewritten in lower case.
            EXPECT_EQ(client.itemValue(40), c.storedValue);
        }
    }
}

TEST(DbusManagerClientItems, GetIntAndDoubleParseOrWriteTheDefaultBack)
{
    FakeManagerClient client;
    client.putItem(41, "Count", "abc");
    // Differs from both 0 and the default 9, so neither result can be mistaken for an untouched
    // output.
    int number = 5;
    EXPECT_EQ(client.getInt(41, "Count", number, 9), 0);
    EXPECT_EQ(number, 0); // not a number reads 0 and nothing is written
    EXPECT_EQ(client.itemValue(41), "abc");

    client.putItem(41, "Count", "-12");
    EXPECT_EQ(client.getInt(41, "Count", number, 9), 0);
    EXPECT_EQ(number, -12);

    // Item 42 holds nothing, so the default is returned and also stored as text.
    EXPECT_EQ(client.getInt(42, "Count", number, 9), 0);
    EXPECT_EQ(number, 9);
    EXPECT_EQ(client.itemValue(42), "9");

    double value = 1.0;
    EXPECT_EQ(client.getDouble(43, "Level", value, 2.25), 0);
    EXPECT_DOUBLE_EQ(value, 2.25);
    // The caller gets the full 2.25 but the stored text is rounded: 2.25 is an exact tie in binary
    // and goes to the even digit, 2.2. A later read of this item would therefore give 2.2.
    EXPECT_EQ(client.itemValue(43), "2.2"); // one decimal, fixed notation
    // Reading does not round; both decimals of a stored value survive.
    client.putItem(43, "Level", "21.75");
    EXPECT_EQ(client.getDouble(43, "Level", value, 0.0), 0);
    EXPECT_DOUBLE_EQ(value, 21.75);
}

TEST(DbusManagerClientItems, Base64ItemsAndTexts)
{
    FakeManagerClient client;
    EXPECT_EQ(client.setBase64(50, "Json", "{\"a\":1}"), 0);
    EXPECT_EQ(client.itemValue(50), veskEncry::base64Encode("{\"a\":1}"));
    std::string out = "stale";
    EXPECT_EQ(client.getBase64(50, "Json", out), 0);
    EXPECT_EQ(out, "{\"a\":1}");

    // Another key: an empty value is written back under the expected key.
    EXPECT_EQ(client.getBase64(50, "Other", out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(client.itemKey(50), "Other");
    EXPECT_EQ(client.itemValue(50), "");

    // The length is in bytes, not characters: "é" takes two in UTF-8, so "héllo" is 6.
    EXPECT_EQ(client.setTextBase64(60, "héllo", 6), 0);
    EXPECT_EQ(client.text(60), veskEncry::base64Encode("héllo"));
    EXPECT_EQ(client.getTextBase64(60, out), 0);
    EXPECT_EQ(out, "héllo");
    EXPECT_EQ(client.setTextBase64(60, "", 0), 0);
    EXPECT_EQ(client.text(60), "");
}

TEST(DbusManagerClientTexts, GetTextBoolComparesExactly)
{
    FakeManagerClient client;
    bool out = false;
    // Unlike getBool, case matters here. In the first two checks the default is the opposite of
    // the expected result, so it cannot be what produced it; only the empty text falls back to the
    // default.
    client.texts[8] = "TRUE";
    EXPECT_EQ(client.getTextBool(8, out, true), 0);
    EXPECT_FALSE(out);
    client.texts[8] = "true";
    EXPECT_EQ(client.getTextBool(8, out, false), 0);
    EXPECT_TRUE(out);
    client.texts[8] = "";
    EXPECT_EQ(client.getTextBool(8, out, true), 0);
    EXPECT_TRUE(out);
}

TEST(DbusManagerClientErrors, FailedCallsReachOnServiceErrorExceptGetText)
{
    FakeManagerClient client;
    client.putItem(40, "Flag", "false");
    bool flag = false;
    // Makes just the next call fail. serviceErrors is never reset in this test, so the expected
    // counts below are running totals.
    client.failNextCalls(1);
    EXPECT_EQ(client.getBool(40, "Flag", flag, false), -1);
    EXPECT_TRUE(flag); // a failed boolean read reads true
    EXPECT_EQ(client.serviceErrors, 1);

    int number = 7;
    client.failNextCalls(1);
    EXPECT_EQ(client.getInt(40, "Flag", number, 3), -1);
    // A failed read yields 0, neither the previous 7 nor the default 3.
    EXPECT_EQ(number, 0);
    EXPECT_EQ(client.serviceErrors, 2);

    std::string key = "k";
    std::string value = "v";
    client.failNextCalls(1);
    EXPECT_EQ(client.getItem(40, key, value), -1);
    EXPECT_EQ(key, "k"); // outputs unchanged
    EXPECT_EQ(value, "v");

    std::string text = "t";
    int length = 1;
    client.failNextCalls(1);
    EXPECT_EQ(client.getText(1, text, length), -1);
    EXPECT_EQ(text, "t");
    EXPECT_EQ(client.serviceErrors, 3); // getText does not report

    // set_signal, get_wifi and set_wifi report but answer 0.
    client.failNextCalls(3);
    // Each of these calls uses up one of the three failures, taking the total from 3 to 6. Their
    // return value cannot tell a caller that the call failed.
    EXPECT_EQ(client.setSignal(11), 0);
    EXPECT_EQ(client.getWifi(key, value), 0);
    EXPECT_EQ(client.setWifi("a", "b"), 0);
    EXPECT_EQ(client.serviceErrors, 6);
    client.failNextCalls(1);
    EXPECT_EQ(client.setTimeout(3, 1, 1, 100), -1);
    EXPECT_EQ(client.serviceErrors, 7);
}

TEST(DbusManagerClientCalls, AlarmClocksCarryTheOwnAppIdAndEmptyMapsAreNotSent)
{
    // The constructor argument is the app id. setAlarmClock is not given it, yet the recorded
    // alarm must carry it.
    FakeManagerClient client(3);
    EXPECT_EQ(client.setAlarmClock(2, 1, 3600), 0);
    ASSERT_EQ(client.alarms.size(), 1u);
    EXPECT_EQ(client.alarms[0].appId, 3);
    EXPECT_EQ(client.alarms[0].seconds, 3600);

    // The refusal happens before anything is sent, so it does not count as a service error.
    EXPECT_EQ(client.setMapMessage(3, 1, {}), -1);
    EXPECT_TRUE(client.mapMessages.empty());
    EXPECT_EQ(client.serviceErrors, 0);
}

TEST(DbusManagerClientCalls, TextIdBase64IsTheUtf8OfTheCatalogueText)
{
    FakeManagerClient client;
    // The surrounding spaces must survive both getters, and "ậ" checks the conversion from UTF-8
    // to wide characters and back.
    client.catalogue["TextId_Gpio_0003"] = " Bật ";
    std::wstring wide;
    EXPECT_EQ(client.getTextId("TextId_Gpio_0003", wide), 0);
    EXPECT_EQ(wide, L" Bật ");
    std::string out = "kept";
    EXPECT_EQ(client.getTextIdBase64("TextId_Gpio_0003", out), 0);
    EXPECT_EQ(veskEncry::base64Decode(out), " Bật ");
    out = "kept";
    // An unknown id still answers 0, so a caller has to look at out, not at the return value, to
    // notice that no text was found.
    EXPECT_EQ(client.getTextIdBase64("TextId_unknown", out), 0);
    EXPECT_EQ(out, "kept"); // an empty text leaves out as it was
}

TEST(DbusManagerClientMaps, ParseMapVariantConvertsScalarsAndSkipsOthers)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "s", g_variant_new_string("text"));
    g_variant_builder_add(&builder, "{sv}", "i", g_variant_new_int32(5));
    // 4000000000 does not fit a signed 32-bit integer, and neither does the -5000000000 below, so
    // a conversion through int would show up. The byte 200 must likewise come out as digits, not
    // as a character.
    g_variant_builder_add(&builder, "{sv}", "u", g_variant_new_uint32(4000000000u));
    g_variant_builder_add(&builder, "{sv}", "x", g_variant_new_int64(-5000000000LL));
    g_variant_builder_add(&builder, "{sv}", "y", g_variant_new_byte(200));
    g_variant_builder_add(&builder, "{sv}", "d", g_variant_new_double(2.5));
    g_variant_builder_add(&builder, "{sv}", "s", g_variant_new_string("second")); // first value stays
    // g_variant_builder_end returns a floating reference; sinking it makes the test the owner,
    // matched by the unref below. Ending also clears the builder, which is why it can be
    // initialised again for the second dictionary.
    GVariant* dict = g_variant_ref_sink(g_variant_builder_end(&builder));
    std::map<std::string, std::string> out;
    EXPECT_EQ(DbusManagerClient::parseMapVariant(dict, out), 0);
    // Doubles carry two decimals here, so 2.5 becomes "2.50", whereas getDouble writes its default
    // back with one.
    const std::map<std::string, std::string> expected = { { "s", "text" }, { "i", "5" },
        { "u", "4000000000" }, { "x", "-5000000000" }, { "y", "200" }, { "d", "2.50" } };
    EXPECT_EQ(out, expected);
    g_variant_unref(dict);

    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "b", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&builder, "{sv}", "s", g_variant_new_string("kept"));
    dict = g_variant_ref_sink(g_variant_builder_end(&builder));
    out.clear();
    // A boolean is not converted and turns the result into -1, but parsing goes on: the string
    // after it is still delivered. A result of -1 therefore does not mean that out is empty.
    EXPECT_EQ(DbusManagerClient::parseMapVariant(dict, out), -1);
    EXPECT_EQ(out, (std::map<std::string, std::string> { { "s", "kept" } }));
    g_variant_unref(dict);

    EXPECT_EQ(DbusManagerClient::parseMapVariant(nullptr, out), -1);
}

TEST(DbusManagerClientMaps, BuildMapVariantRoundTripsAndRefusesAnEmptyMap)
{
    const std::map<std::string, std::string> in = { { "0x00", "true" }, { "name", "Bật" } };
    GVariant* dict = nullptr;
    ASSERT_EQ(DbusManagerClient::buildMapVariant(in, dict), 0);
    // Takes ownership of the new variant, so that the unref below releases it.
    g_variant_ref_sink(dict);
    std::map<std::string, std::string> out;
    EXPECT_EQ(DbusManagerClient::parseMapVariant(dict, out), 0);
    // "true" comes back unchanged although parseMapVariant does not convert booleans, so the value
    // travels as a string.
    EXPECT_EQ(out, in);
    g_variant_unref(dict);

    // Reset so the last check can show that a refused build leaves the pointer alone.
    dict = nullptr;
    EXPECT_EQ(DbusManagerClient::buildMapVariant({}, dict), -1);
    EXPECT_EQ(dict, nullptr);
}

TEST(DbusManagerClientRegistry, ClearInstanceOnlyClearsTheRegisteredClient)
{
    FakeManagerClient first;
    FakeManagerClient second;
    // The registry keeps a plain pointer to an object on this test's stack, so it must be cleared
    // before the object goes away. Passing null does not clear it: the registered client stays.
    DbusManagerClient::setInstance(&first);
    DbusManagerClient::setInstance(nullptr);
    EXPECT_EQ(DbusManagerClient::getInstance(), &first);
    // Clearing with a client that is not registered changes nothing, so one client cannot remove
    // another.
    DbusManagerClient::clearInstance(&second);
    EXPECT_EQ(DbusManagerClient::getInstance(), &first);
    DbusManagerClient::clearInstance(&first);
    EXPECT_EQ(DbusManagerClient::getInstance(), nullptr);
}

TEST(DbusManagerClientCalls, NoConnectionFailsQuietlyWithoutTheFake)
{
    // A real client that never connected: calls fail without ending the program.
    DbusManagerClient client;
    std::string key = "k";
    std::string value = "v";
    EXPECT_EQ(client.getItem(1, key, value), -1);
    EXPECT_EQ(key, "k");
    EXPECT_EQ(client.setItem(1, "k", "v"), -1);
    // These three answer 0 even with no connection, so 0 from them is no proof that anything was
    // sent or read.
    EXPECT_EQ(client.setSignal(11), 0);
    EXPECT_EQ(client.getWifi(key, value), 0);
    EXPECT_EQ(client.setWifi("a", "b"), 0);
}

} // namespace
