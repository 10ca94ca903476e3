/*
 * Gives each test its own root with portal files and a certificate, two reserved ports and the
 * shared bus, reset first, and runs the daemon against them. SetUp fills env from the ports, so a
 * test adds its settings and bus items before startDaemon. The helpers then talk to the manager
 * over the bus and to the daemon over HTTP.
 */
#include "VeskHttpdFixture.h"

#include "records/JsonReturnCode.h"

#include <filesystem>

void VeskHttpdFixture::SetUp()
{
    bus = &PrivateBus::shared();
    bus->reset();
    root = std::make_unique<TestRoot>();
    std::filesystem::create_directories(root->path("/opt/vesk/config"));
    std::filesystem::copy(std::string(VESK_SOURCE_DIR) + "/tests/httpd/portal", root->path("/opt/vesk/www"),
        std::filesystem::copy_options::recursive);
    ASSERT_TRUE(writeSelfSignedCertificate(
        root->path("/opt/vesk/config/server.pem"), root->path("/opt/vesk/config/server.key")));
    ports = std::make_unique<ReservedPorts>(2);
    httpPort = (*ports)[0];
    httpsPort = (*ports)[1];
    env = { { "VESK_HTTP_PORT", std::to_string(httpPort) }, { "VESK_HTTPS_PORT", std::to_string(httpsPort) },
        { "VESK_TIME_SCALE", "0.05" } };
}

void VeskHttpdFixture::TearDown()
{
    // The daemon goes first, because its output lies in the root and it uses the reserved ports.
    daemon.reset();
    root.reset();
    ports.reset();
}

void VeskHttpdFixture::startDaemon(const std::vector<std::string>& args, bool expectServing)
{
    std::vector<std::string> all = { "--test" };
    all.insert(all.end(), args.begin(), args.end());
    // The program path goes in front last, so the default gives path, --test, --start.
    all.insert(all.begin(), programPath("httpd/veskHttpd"));
    ChildProcess::Options options;
    options.env = env;
    options.io = ChildProcess::Io::Capture;
    options.outputDir = root->dir();
    daemon = std::make_unique<ChildProcess>(all, options);
    if (expectServing) {
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(waitUntil([&] { return portAnswers(httpPort); }, std::chrono::seconds(15)))
            << daemon->errors();
    }
}

void VeskHttpdFixture::setItem(int id, const std::string& key, const std::string& value)
{
    GVariant* reply = bus->call(
        "org.vesk.Manager", "SetItem", g_variant_new("(iss)", id, key.c_str(), value.c_str()), "()");
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
}

std::string VeskHttpdFixture::itemValue(int id)
{
    GVariant* reply = bus->call("org.vesk.Manager", "GetItem", g_variant_new("(i)", id), "(ss)");
    if (reply == nullptr)
        return "";
    const char* key = nullptr;
    const char* value = nullptr;
    // &s lends pointers into reply, so the value is copied before the unref.
    g_variant_get(reply, "(&s&s)", &key, &value);
    std::string text = value;
    g_variant_unref(reply);
    return text;
}

void VeskHttpdFixture::raiseSignal(int id)
{
    GVariant* reply = bus->call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", id), "(b)");
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
}

int VeskHttpdFixture::signalCount(int id)
{
    int count = 0;
    // Whole entries are compared, so signal 20 does not count as signal 2.
    for (const std::string& entry : bus->journal())
        count += entry == "signal " + std::to_string(id);
    return count;
}

std::string VeskHttpdFixture::login(const std::string& user, const std::string& password)
{
    HttpReply reply
        = post("/api/v1/info/user/login", "{\"user\": \"" + user + "\", \"pass\": \"" + password + "\"}");
    JsonReturnCode result;
    // On success the token comes in the return code name.
    if (reply.status != 200 || result.parse(reply.body) != 0 || result.getReturnCode() != 1)
        return "";
    return result.getReturnCodeName();
}
