// Requests whose body ends before its announced length, from a client that
// closes its connection or only its sending side: the request is refused and
// nothing is routed. A long body that arrives whole is taken whole.
#include "CentralState.h"
#include "VeskHttpdFixture.h"

#include "httpd/ApiRoutes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

namespace {

enum class Cut { Closed, HalfClosed };

const std::string kButtons = R"([{"group":0,"id":0,"text":"1","type":"button","value":["false"]}])";
const std::string kScriptFile = "/opt/vesk/config/interpreterScript";
const std::string kWorkspaceFile = "/opt/vesk/config/blocklyWorkSpace";

// A body that acts when it arrives whole, for the paths whose POST stores or
// acts; "{}" for the others. "$TOKEN" stands for a token of the account.
std::string actingBody(const std::string& path)
{
    static const std::map<std::string, std::string> bodies = {
        { "/api/v1/info/user/login", R"({"user": "admin", "pass": "wrong-pass"})" },
        { "/api/v1/info/user/logout", R"({"access-token": "$TOKEN"})" },
        { "/api/v1/info/user/changePassword", R"({"user": "admin", "oldpass": "admin", "newpass": "next"})" },
        { "/api/v1/info/user",
            R"({"Wifipass": "wifi-secret-77", "Url": "https://cloud.example/v1", "WifiSsid": "Home Net", )"
            R"("Email": "owner@example.org", "Pass": "account-secret-88"})" },
        { "/api/v1/info/language", R"({"enableRemote": false, "Language": "ja"})" },
        { "/api/v1/info/ssid", R"({"WifiSsid": "Cafe", "Wifipass": "cafe-secret-99"})" },
        { "/api/v1/info/timezone", R"({"timezone": "UTC +09:00", "enableRemote": false})" },
        { "/api/v1/info/security", R"({"LoginPageEnable": true, "PortalHttpsEnabled": true})" },
        { "/api/v1/network/wifi",
            R"({"enableWebPortal": true, "enableLocalCentral": false, "enableOnline": false, "enabledWifi": true})" },
        { "/api/v1/device/peripherals",
            R"({"Enable_AI": true, "Enable_VisualProgramming": true, "Enable_TouchButton": false, )"
            R"("Enable_Oled": true, "Enable_Sensor": true})" },
        { "/api/v1/device/permission", R"({"Enable_Energy": false, "Enable_Sensor": true})" },
        { "/api/v1/device/oled", R"({"Temperature": false, "Humidity": true})" },
        { "/api/v1/info/network/hotspot", R"({"HotspotPassword":"new-pass-8","HotspotSSID":"New/Hub"})" },
        { "/api/v1/device/buttons", "[]" },
        { "/api/v1/device/deviceName", R"({"deviceName": "Living room"})" },
        { "/api/v1/info/social_media/telegramRegister",
            R"({"userId":"ann@example.com","telegramToken":"tg-token-ann","email":"ann@example.com"})" },
        { "/api/v1/info/social_media/telegramWiFi",
            R"({"Wifipass":"wifi-pass-1","Url":"x","WifiSsid":"HomeNet","Email":"bob@example.com",)"
            R"("Pass":"tg-token-bob"})" },
        { "/api/v1/info/social_media/telegramUnregister", R"({"userId":"cy"})" },
        { "/api/v1/info/blockly/domToWorkspace", R"({"workspace": "<xml>new</xml>"})" },
        { "/api/v1/info/blockly/workspaceToCode", R"({"veskScript":"KHJlbGF5IDEp"})" },
    };
    auto found = bodies.find(path);
    return found == bodies.end() ? "{}" : found->second;
}

int localPort(int fd)
{
    sockaddr_in address {};
    socklen_t size = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// True while the kernel still lists the server's end of the connection from
// clientPort to serverPort on loopback: it is gone once the server has
// closed it (or written to it after the client left).
bool serverEndOpen(int serverPort, int clientPort)
{
    char ends[64];
    std::snprintf(ends, sizeof(ends), "0100007F:%04X 0100007F:%04X", serverPort, clientPort);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line))
        if (line.find(ends) != std::string::npos)
            return true;
    return false;
}

// The reply's status line, read until the server closes (30 s at most);
// closes the connection.
std::string statusLine(int fd)
{
    std::string reply;
    char buffer[4096];
    ssize_t count = 0;
    timeval timeout { 30, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    while ((count = ::recv(fd, buffer, sizeof(buffer), 0)) > 0)
        reply.append(buffer, static_cast<size_t>(count));
    ::close(fd);
    return reply.substr(0, reply.find("\r\n"));
}

// Sends the request, then closes the connection (Cut::Closed) or only its
// sending side (Cut::HalfClosed); returns once the server is done with the
// request. The reply's status line, "" when the connection was closed.
std::string sendAndCut(int port, const std::string& request, Cut cut)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return "(no connection)";
    const int clientPort = localPort(fd);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (cut == Cut::Closed) {
        ::close(fd);
        EXPECT_TRUE(waitUntil([&] { return !serverEndOpen(port, clientPort); }, std::chrono::seconds(30)));
        return "";
    }
    ::shutdown(fd, SHUT_WR);
    return statusLine(fd);
}

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class CutRequestTest : public VeskHttpdFixture {
protected:
    // What a request could change: every item and text the manager holds
    // and the Wi-Fi pair (read from its database, which takes each write
    // before the call returns), timers and alarms, and every file under the
    // root but the daemon's own output.
    std::map<std::string, std::string> state()
    {
        std::map<std::string, std::string> all;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(bus->statePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* rows = nullptr;
        EXPECT_EQ(
            sqlite3_prepare_v2(db,
                "SELECT 'item ' || id, key || '=' || value FROM items UNION ALL "
                "SELECT 'text ' || id, text FROM texts UNION ALL SELECT 'wifi', ssid || '=' || passphrase "
                "FROM wifi",
                -1, &rows, nullptr),
            SQLITE_OK);
        while (sqlite3_step(rows) == SQLITE_ROW)
            all[reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))]
                = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
        sqlite3_finalize(rows);
        sqlite3_close(db);
        // Timer 12345 is the daemons' heartbeat, armed again as it fires.
        for (const auto& [app, timer, mode, millis] : bus->listTimers())
            if (timer != 12345)
                all["timer " + std::to_string(app) + "/" + std::to_string(timer)]
                    = std::to_string(mode) + " " + std::to_string(millis);
        for (const auto& [app, alarm, seconds] : bus->listAlarms())
            all["alarm " + std::to_string(app) + "/" + std::to_string(alarm)] = std::to_string(seconds);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root->dir())) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name.rfind("child-", 0) == 0)
                continue;
            const std::string bytes = fileBytes(entry.path());
            all["file " + entry.path().string().substr(root->dir().size())] = std::to_string(bytes.size())
                + " bytes, hash " + std::to_string(std::hash<std::string> {}(bytes));
        }
        return all;
    }

    // The signals since the journal held `from` entries, apart from the
    // daemons' heartbeats.
    std::vector<std::string> signalsSince(size_t from)
    {
        std::vector<std::string> found;
        for (const std::string& entry : CentralState::signalsSince(*bus, from, {})) {
            const int id = std::stoi(entry.substr(7));
            if (id < 600 || id > 699)
                found.push_back(entry);
        }
        return found;
    }
};

class CutRequestTable : public CutRequestTest,
                        public ::testing::WithParamInterface<std::tuple<std::string, Cut>> { };

// Every POST path, the body cut 64 bytes short of its Content-Length.
TEST_P(CutRequestTable, IsRefusedAndChangesNothing)
{
    const auto& [path, cut] = GetParam();
    setItem(604, "buttons", kButtons);
    setItem(4, "deviceName", "Hall");
    root->writeFile(kScriptFile, "(relay 2)");
    root->writeFile(kWorkspaceFile, "<xml>old</xml>");
    startDaemon();
    std::string body = actingBody(path);
    std::string token;
    const size_t mark = body.find("$TOKEN");
    if (mark != std::string::npos) {
        // The password hash is slow: on a busy machine a login may outlast
        // the client's wait for its reply.
        ASSERT_TRUE(
            waitUntil([&] { return !(token = login("admin", "admin")).empty(); }, std::chrono::seconds(120)));
        body.replace(mark, 6, token);
    }
    const auto before = state();
    const size_t journalStart = bus->journal().size();

    const std::string request = "POST " + path
        + " HTTP/1.1\r\nHost: hub\r\nContent-Length: " + std::to_string(body.size() + 64) + "\r\n\r\n" + body;
    const std::string status = sendAndCut(httpPort, request, cut);
    if (cut == Cut::HalfClosed) {
        EXPECT_EQ(status, "HTTP/1.1 400 Bad Request");
    }

    EXPECT_EQ(state(), before);
    EXPECT_EQ(signalsSince(journalStart), std::vector<std::string>());
    EXPECT_EQ(daemon->errors().find("Invalid user or pass"), std::string::npos);
    if (!token.empty()) {
        // The token still opens the token paths.
        setItem(103, "LoginPageEnabled", "true");
        EXPECT_EQ(get("/api/v1/info/user", { { "Authorization", "access-token=" + token } }).status, 200);
    }
    EXPECT_TRUE(daemon->running());
}

std::vector<std::tuple<std::string, Cut>> cutRequests()
{
    std::vector<std::tuple<std::string, Cut>> requests;
    for (const ApiRoute* route = ApiRoutes::begin(); route != ApiRoutes::end(); ++route)
        for (Cut cut : { Cut::Closed, Cut::HalfClosed })
            requests.emplace_back(route->path, cut);
    return requests;
}

INSTANTIATE_TEST_SUITE_P(PostPaths, CutRequestTable, ::testing::ValuesIn(cutRequests()),
    [](const ::testing::TestParamInfo<std::tuple<std::string, Cut>>& info) {
        std::string name = std::get<0>(info.param).substr(8);
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name + (std::get<1>(info.param) == Cut::Closed ? "_closed" : "_half_closed");
    });

// A chunked body that ends before its last (empty) chunk, between chunks or
// within one, is refused; with its last chunk it is taken.
TEST_F(CutRequestTest, ChunkedBodyEndingBeforeItsLastChunkIsRefused)
{
    setItem(604, "buttons", kButtons);
    startDaemon();
    const auto before = state();
    const size_t journalStart = bus->journal().size();
    const std::string head = "POST /api/v1/device/buttons HTTP/1.1\r\nHost: hub\r\nConnection: close\r\n"
                             "Transfer-Encoding: chunked\r\n\r\n";
    for (const char* chunks : { "2\r\n[]\r\n", "1\r\n[\r\n1\r\n]\r\n", "10\r\n[]" }) {
        for (Cut cut : { Cut::Closed, Cut::HalfClosed }) {
            const std::string status = sendAndCut(httpPort, head + chunks, cut);
            if (cut == Cut::HalfClosed) {
                EXPECT_EQ(status, "HTTP/1.1 400 Bad Request") << chunks;
            }
        }
    }
    EXPECT_EQ(state(), before);
    EXPECT_EQ(signalsSince(journalStart), std::vector<std::string>());

    EXPECT_EQ(httpExchange(httpPort, head + "1\r\n[\r\n1\r\n]\r\n0\r\n\r\n").status, 200);
    EXPECT_EQ(itemValue(604), "[]");
}

// A body of several reads (over the server's 8 KiB buffer) that arrives in
// pieces, announced by its length or in chunks, is taken whole.
TEST_F(CutRequestTest, LongBodyArrivingInPiecesIsTakenWhole)
{
    startDaemon();
    std::string workspace = "<xml>";
    for (int i = 0; workspace.size() < 40000; ++i)
        workspace += "<block id='" + std::to_string(i) + "' type='relay'/>";
    workspace += "</xml>";
    const std::string body = "{\"workspace\": \"" + workspace + "\"}";
    for (bool chunked : { false, true }) {
        root->writeFile(kWorkspaceFile, "<xml>old</xml>");
        std::string request
            = "POST /api/v1/info/blockly/domToWorkspace HTTP/1.1\r\nHost: hub\r\nConnection: close\r\n";
        if (chunked) {
            request += "Transfer-Encoding: chunked\r\n\r\n";
            for (size_t at = 0; at < body.size(); at += 3000) {
                const std::string chunk = body.substr(at, 3000);
                char size[16];
                std::snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
                request += size + chunk + "\r\n";
            }
            request += "0\r\n\r\n";
        } else {
            request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        const int fd = connectTo(httpPort);
        ASSERT_GE(fd, 0);
        // Pieces with a pause between them, so that reads may come back
        // short; the test holds whatever the pieces arrive as.
        for (size_t at = 0; at < request.size(); at += 5000) {
            ::send(fd, request.data() + at, std::min<size_t>(5000, request.size() - at), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(statusLine(fd), "HTTP/1.1 200 OK");
        EXPECT_EQ(root->readFile(kWorkspaceFile), workspace) << (chunked ? "chunked" : "with its length");
    }
}

} // namespace
