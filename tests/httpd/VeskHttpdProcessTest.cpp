/*
 * Runs the real daemon as a child process and checks what can be seen from outside: HTTP replies,
 * output and error log, exit value, and the signals and commands in the journals. Settings go in
 * as bus items or environment before startDaemon, or later as an item followed by the signal that
 * makes the daemon read it. Signals are handled some time after they are sent, so checks that
 * expect a change poll with waitUntil.
 */
#include "VeskHttpdFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>

using VeskHttpdProcess = VeskHttpdFixture;

TEST(VeskHttpdOptions, HelpAndVersionEndAtOnce)
{
    TestRoot root;
    const std::string usage = "veskHttpd.out -h --help \nveskHttpd.out -v --version\n"
                              "veskHttpd.out --logs  --test  --start\nveskHttpd.out  --start\n";
    struct Case {
        std::vector<std::string> args;
        bool usage;
    };
    // The flag says which text is expected: true the usage, false the build details. Help wins
    // over a --start before it, -v alone prints the usage while --version prints the build
    // details, and so does -h followed by --help.
    const Case cases[] = {
        { { "--start", "--help" }, true },
        { { "-v" }, true },
        { { "--version" }, false },
        { { "-h", "--help" }, false },
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = { programPath("httpd/veskHttpd") };
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess::Options options;
        options.io = ChildProcess::Io::Capture;
        options.outputDir = root.dir();
        ChildProcess daemon(argv, options);
        EXPECT_EQ(daemon.wait(), 0) << c.args[0];
        if (c.usage) {
            EXPECT_EQ(daemon.output(), usage) << c.args[0];
        } else {
            EXPECT_EQ(daemon.output().rfind("This file was built with:\n", 0), 0u) << daemon.output();
            EXPECT_NE(
                daemon.output().find("\t\tVersion:\t1.0\n\t\tBuild type::\tRelease\n"), std::string::npos);
        }
    }
}

TEST_F(VeskHttpdProcess, ServesPortalAndApiAndEndsOnSigterm)
{
    startDaemon();
    HttpReply page = get("/index.html");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Vesk hub portal"), std::string::npos);
    HttpReply secure = getSecure("/index.html");
    EXPECT_EQ(secure.status, 200);
    EXPECT_EQ(secure.body, page.body);

    EXPECT_EQ(get("/api/v1/device/deviceName").raw, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(login("admin", "admin").empty());
    // API paths too are matched as sent.
    EXPECT_EQ(get("/api/v1/info/user").status, 200);
    // %2f is not turned into a slash, so this names no API path and gets 501 where the plain one
    // gets 200.
    EXPECT_EQ(get("/api/v1/info%2fuser").status, 501);

    auto sent = std::chrono::steady_clock::now();
    ::kill(daemon->pid(), SIGTERM);
    EXPECT_EQ(daemon->wait(), 15);
    // About a second even on a busy machine; the bound only catches a
    // stop that waits out a poll or a pause.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    EXPECT_FALSE(portAnswers(httpPort));
}

TEST_F(VeskHttpdProcess, StaticFilesComeWithTypeTagAndCacheHeader)
{
    startDaemon();
    HttpReply page = get("/index.html");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html");
    EXPECT_EQ(page.header("Cache-Control"), "public, max-age=604800 ");
    std::string tag = page.header("Etag");
    ASSERT_FALSE(tag.empty()) << page.raw;

    // The unchanged tag means that the client's copy is still good and gives 304; one character
    // more makes it another tag and brings the page again.
    EXPECT_EQ(get("/index.html", { { "If-None-Match", tag } }).status, 304);
    EXPECT_EQ(get("/index.html", { { "If-None-Match", tag + "x" } }).status, 200);
    EXPECT_EQ(get("/css/style.css").header("Content-Type"), "text/css");

    HttpReply script = get("/js/app.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.header("Content-Encoding"), "gzip ");
    EXPECT_EQ(script.header("Content-Type"), "application/javascript");
    // The request names app.js but gets the stored file app.js.gz.js unchanged, so the type stays
    // that of a script and the encoding header says gzip.
    EXPECT_EQ(script.body, root->readFile("/opt/vesk/www/js/app.js.gz.js"));
    HttpReply json = get("/lang/en.json");
    EXPECT_EQ(json.header("Content-Encoding"), "");
    EXPECT_EQ(json.body, root->readFile("/opt/vesk/www/lang/en.json"));

    // The start page, phones' connectivity probes and anything outside the
    // portal land on the portal.
    root->writeFile("/opt/vesk/secret.txt", "outside");
    // Paths are matched as sent: an encoded character names no file.
    for (const char* path : { "/", "/generate_204", "/api/v1", "/../secret.txt", "/%2e%2e/secret.txt",
             "/js/..%2f..%2fsecret.txt", "/%2E%2E%2Fsecret.txt", "/..%5csecret.txt", "/index%2ehtml",
             "/index.html%00.js", "/index.html%00/../../secret.txt", "/css%2fstyle.css" }) {
        // secret.txt sits one level above www, so /js/..%2f..%2fsecret.txt would reach it if
        // decoded: from js up to www, then up to /opt/vesk. The request is written out by hand, so
        // the path is sent exactly as listed.
        HttpReply reply = httpExchange(
            httpPort, std::string("GET ") + path + " HTTP/1.1\r\nHost: hub\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(reply.status, 302) << path << "\n" << reply.raw;
        EXPECT_EQ(reply.header("Location"), "/index.html") << path;
        EXPECT_EQ(reply.raw.find("outside"), std::string::npos) << path;
    }
}

namespace {

// Only makes the TCP connection and sends nothing, so true means that something listens there. The
// address has to be a dotted IPv4 one, as inet_pton takes no host names.
bool answersOn(const char* address, int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &peer.sin_addr);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) == 0;
    ::close(fd);
    return connected;
}

// Counts without overlap, since each search starts behind the last match: "aa" is found twice in
// "aaaa". The part must not be empty, as the search would then never move on.
size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

TEST_F(VeskHttpdProcess, ListensOnEveryInterfaceOrOnTheAddressSet)
{
    startDaemon();
    EXPECT_TRUE(answersOn("127.0.0.2", httpPort));
    EXPECT_TRUE(answersOn("127.0.0.2", httpsPort));
    EXPECT_EQ(daemon->stop(), 15);

    // Has to stay the last entry, because env.back() rewrites it below.
    env.emplace_back("VESK_HTTP_ADDRESS", "127.0.0.1");
    startDaemon();
    EXPECT_EQ(get("/index.html").status, 200);
    EXPECT_EQ(getSecure("/index.html").status, 200);
    EXPECT_FALSE(answersOn("127.0.0.2", httpPort));
    EXPECT_FALSE(answersOn("127.0.0.2", httpsPort));
    // The stop still wakes the listener on that address.
    auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(daemon->stop(), 15);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));

    // A list with a port is not one IPv4 address. The daemon is expected to end with 1 instead of
    // listening, so startDaemon must not wait for a port.
    env.back().second = "127.0.0.1:1,0.0.0.0";
    startDaemon({ "--start" }, false);
    EXPECT_EQ(daemon->wait(), 1);
    EXPECT_NE(daemon->errors().find("is not an IPv4 address"), std::string::npos) << daemon->errors();
}

TEST_F(VeskHttpdProcess, HttpsSwitchSendsPlainHttpToHttps)
{
    setItem(102, "PortalHttpsEnabled", "true");
    startDaemon();
    // The target repeats the Host the client sent, port included, and leaves out path and query,
    // so both requests below get the same reply.
    const std::string toHttps = "HTTP/1.1 301 Moved Permanently\r\nLocation: https://127.0.0.1:"
        + std::to_string(httpPort) + "\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(get("/index.html").raw, toHttps);
    EXPECT_EQ(get("/api/v1/info/user?x=1").raw, toHttps);
    // Without a Host header: the hub's own name.
    EXPECT_EQ(httpExchange(httpPort, "GET /index.html HTTP/1.0\r\n\r\n").raw,
        "HTTP/1.1 301 Moved Permanently\r\nLocation: https://vesk.local\r\nContent-Length: 0\r\n\r\n");
    // The desktop application stays on plain HTTP.
    EXPECT_EQ(get("/index.html", { { "User-Agent", "VeskDesktop Electron/25.1" } }).status, 200);
    EXPECT_EQ(get("/api/v1/info/user", { { "User-Agent", "VeskDesktop Electron/25.1" } }).status, 200);
    EXPECT_EQ(getSecure("/index.html").status, 200);
    EXPECT_EQ(daemon->errors().find("HTTPS is off"), std::string::npos) << daemon->errors();

    // Signal 5 makes the server read the switch again.
    setItem(102, "PortalHttpsEnabled", "false");
    // The item is changed before the signal; the other way round the daemon could read the old
    // value.
    raiseSignal(5);
    EXPECT_TRUE(waitUntil([&] { return get("/index.html").status == 200; }, std::chrono::seconds(10)));
}

// With the HTTPS listener off, the switch would send every browser to a
// port nobody listens on: plain HTTP is served instead, and the log says why
// once, not at every request.
TEST_F(VeskHttpdProcess, HttpsSwitchLeavesPlainHttpServedWhileHttpsIsOff)
{
    const std::string config = root->path("/opt/vesk/config");
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* why;
    };
    // Each case breaks a matching pair in its own way. The last one writes a second certificate to
    // other.pem but its key over server.key, so both files are well formed and only do not match;
    // the log reports that as a private key problem.
    const Case cases[] = {
        { "no certificate or key",
            [&] {
                std::remove((config + "/server.pem").c_str());
                std::remove((config + "/server.key").c_str());
            },
            "cannot read the certificate " },
        { "no key", [&] { std::remove((config + "/server.key").c_str()); }, "cannot read the private key " },
        { "certificate unreadable",
            [&] { root->writeFile("/opt/vesk/config/server.pem", "not a certificate\n"); },
            "cannot read the certificate " },
        { "key of another certificate",
            [&] { ASSERT_TRUE(writeSelfSignedCertificate(config + "/other.pem", config + "/server.key")); },
            "cannot read the private key " },
    };
    const std::string said = "The HTTPS switch is on, but HTTPS is off (";
    auto saidTimes = [&] { return countOf(daemon->errors(), said); };
    // Signals are handled in order: once signal 2 has closed the port, the
    // ones before it have been handled.
    auto stopServing = [&] {
        raiseSignal(2);
        EXPECT_TRUE(waitUntil([&] { return !portAnswers(httpPort); }, std::chrono::seconds(10)));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has damaged the files, so each round makes a new pair before spoiling
        // it.
        ASSERT_TRUE(writeSelfSignedCertificate(config + "/server.pem", config + "/server.key"));
        c.spoil();
        setItem(102, "PortalHttpsEnabled", "true");
        startDaemon();
        EXPECT_EQ(get("/index.html").status, 200);
        EXPECT_EQ(get("/api/v1/info/user").status, 200);
        EXPECT_EQ(get("/index.html").status, 200);
        EXPECT_EQ(getSecure("/index.html").status, 0);
        EXPECT_TRUE(waitUntil([&] { return saidTimes() == 1; }, std::chrono::seconds(10)));
        // The switch is still on, so reading it again must add no second line. The closed port
        // shows that signal 5 has been handled, and only then is the count final.
        raiseSignal(5);
        stopServing();
        EXPECT_EQ(saidTimes(), 1);

        // Switched on while the server runs.
        setItem(102, "PortalHttpsEnabled", "false");
        // Signal 3 opens the port again, this time with the switch off, so the second log line has
        // to come from turning it on.
        raiseSignal(3);
        ASSERT_TRUE(waitUntil([&] { return portAnswers(httpPort); }, std::chrono::seconds(10)));
        setItem(102, "PortalHttpsEnabled", "true");
        raiseSignal(5);
        EXPECT_TRUE(waitUntil([&] { return saidTimes() == 2; }, std::chrono::seconds(10)));
        EXPECT_EQ(get("/index.html").status, 200);
        raiseSignal(5);
        stopServing();
        EXPECT_EQ(saidTimes(), 2) << daemon->errors();
        EXPECT_NE(daemon->errors().find(c.why), std::string::npos) << daemon->errors();
        EXPECT_EQ(daemon->stop(), 15);
    }
}

TEST_F(VeskHttpdProcess, WithoutItsKeyOnlyHttpsIsOff)
{
    std::remove(root->path("/opt/vesk/config/server.key").c_str());
    startDaemon();
    EXPECT_EQ(get("/index.html").status, 200);
    EXPECT_EQ(getSecure("/index.html").status, 0);
    EXPECT_NE(daemon->errors().find("HTTPS is off: cannot read the private key "), std::string::npos)
        << daemon->errors();
}

TEST_F(VeskHttpdProcess, LoginPageGuardsTokenPaths)
{
    setItem(103, "LoginPageEnabled", "true");
    startDaemon();
    const std::string path = "/api/v1/device/buttons";
    const std::string unauthorized = "HTTP/1.0 401 Unauthorized\r\nContent-Length: 0\r\n\r\n";
    // Signal 4 may have been raised before this point, so later counts are compared with this one.
    int signals = signalCount(4);
    EXPECT_EQ(get(path).raw, unauthorized);
    EXPECT_EQ(signalCount(4), signals);

    std::string token = login("admin", "admin");
    ASSERT_FALSE(token.empty());
    std::map<std::string, std::string> authorised = { { "Authorization", "access-token=" + token } };
    EXPECT_EQ(get(path, authorised).status, 200);
    EXPECT_TRUE(waitUntil([&] { return signalCount(4) == signals + 1; }));
    EXPECT_EQ(post("/api/v1/info/user/logout", "{\"access-token\": \"" + token + "\"}", authorised).body,
        "{\"return\":\"Logged out\"}");
    // The same header that gave 200 is refused now, so logging out has ended the token on the
    // server.
    EXPECT_EQ(get(path, authorised).raw, unauthorized);

    // A password change ends the old password and the old tokens.
    token = login("admin", "admin");
    authorised = { { "Authorization", "access-token=" + token } };
    const std::string change = "/api/v1/info/user/changePassword";
    // A wrong old password gives 003, a missing newpass 002 and the right request 001 with return
    // code 1. The first two must change nothing, or the third could not succeed with admin as the
    // old password.
    EXPECT_EQ(post(change, R"({"user": "admin", "oldpass": "wrong", "newpass": "next"})", authorised).body,
        R"({ "returnCodeName": "Text_id_httpd_003", "returnCode": 2 })");
    EXPECT_EQ(post(change, R"({"user": "admin", "oldpass": "admin"})", authorised).body,
        R"({ "returnCodeName": "Text_id_httpd_002", "returnCode": 2 })");
    EXPECT_EQ(post(change, R"({"user": "admin", "oldpass": "admin", "newpass": "next"})", authorised).body,
        R"({ "returnCodeName": "Text_id_httpd_001", "returnCode": 1 })");
    EXPECT_EQ(get(path, authorised).raw, unauthorized);
    EXPECT_EQ(login("admin", "admin"), "");
    EXPECT_FALSE(login("admin", "next").empty());

    // The hub deleted from the cloud: the default password is back.
    raiseSignal(207);
    // Tries made before signal 207 is handled are failed logins and can bring on the lock. At this
    // time scale it lasts three seconds, so ten leave room for it.
    EXPECT_TRUE(waitUntil([&] { return !login("admin", "admin").empty(); }, std::chrono::seconds(10)));
}

TEST_F(VeskHttpdProcess, FailedLoginsLockTheLoginForAWhile)
{
    // VESK_TIME_SCALE 0.05 makes the minute's lock three seconds.
    startDaemon();
    const std::string failed = R"({ "returnCode": 2, "returnCodeName": "Text_id_login_0006" })";
    const std::string locked = R"({ "returnCodeName": "Text_id_login_0009", "returnCode": 2 })";
    const std::string wrong = R"({"user": "admin", "pass": "wrong"})";
    const std::string path = "/api/v1/info/user/login";
    // Three failures lock the login: this one, the GET and the next POST, which still gets the
    // plain refusal. The fourth request is the first to be told of the lock.
    EXPECT_EQ(post(path, wrong).body, failed);
    EXPECT_EQ(get(path).raw, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); // counts as a failure
    EXPECT_EQ(post(path, wrong).body, failed);
    EXPECT_EQ(post(path, wrong).body, locked);
    EXPECT_EQ(login("admin", "admin"), "");
    // Once the lock ends, the right password gets in.
    EXPECT_TRUE(waitUntil([&] { return !login("admin", "admin").empty(); }, std::chrono::seconds(30)));
}

TEST_F(VeskHttpdProcess, SignalsStopAndStartTheServer)
{
    startDaemon();
    int signals = signalCount(4);
    EXPECT_EQ(get("/api/v1/device/info").status, 200);
    EXPECT_EQ(get("/api/v1/info/wifi").status, 200); // no token path: no signal
    EXPECT_TRUE(waitUntil([&] { return signalCount(4) == signals + 1; }));

    struct Step {
        int signal;
        bool serving;
    };
    setItem(105, "WebEnabled", "false");
    // In order: 2 stops, 3 starts, a second 3 leaves it running, 204 stops, and 205 leaves it
    // stopped because item 105 is false.
    const Step steps[] = { { 2, false }, { 3, true }, { 3, true }, { 204, false }, { 205, false } };
    for (const Step& step : steps) {
        raiseSignal(step.signal);
        // Both ports have to show the expected state in the same poll, so one listener alone does
        // not pass.
        bool settled = waitUntil(
            [&] { return portAnswers(httpPort) == step.serving && portAnswers(httpsPort) == step.serving; },
            std::chrono::seconds(10));
        EXPECT_TRUE(settled) << "signal " << step.signal;
    }
    // SIGCONT starts it whatever item 105 says; signal 205 does with it true.
    ::kill(daemon->pid(), SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return get("/index.html").status == 200; }, std::chrono::seconds(10)));
    // Stopped again first, so that an answer after signal 205 shows that 205 started it.
    raiseSignal(2);
    EXPECT_TRUE(waitUntil([&] { return !portAnswers(httpPort); }, std::chrono::seconds(10)));
    setItem(105, "WebEnabled", "true");
    raiseSignal(205);
    EXPECT_TRUE(waitUntil([&] { return get("/index.html").status == 200; }, std::chrono::seconds(10)));
}

TEST_F(VeskHttpdProcess, ItsRebootTimerRebootsTheHub)
{
    startDaemon({}, false);
    // Without --start no port can tell that the daemon is up, so its signal 606 on the bus is
    // waited for instead.
    ASSERT_TRUE(waitUntil([&] { return signalCount(606) >= 1; }, std::chrono::seconds(15)))
        << daemon->errors();
    struct Case {
        int app;
        int timer;
        bool reboots;
    };
    // Only application 6 with timer 1 reboots. It has to come last, since the rounds before it
    // expect an empty journal.
    const Case cases[] = { { 5, 1, false }, { 6, 2, false }, { 6, 1, true } };
    for (const Case& c : cases) {
        GVariant* armed = bus->call(
            "org.vesk.Manager", "SetTimeout", g_variant_new("(iiii)", c.app, c.timer, 1, 600000), "()");
        ASSERT_NE(armed, nullptr);
        g_variant_unref(armed);
        // The timer is fired by hand, so the test does not wait for it to run out.
        ASSERT_TRUE(bus->fireTimer(c.app, c.timer));
        if (c.reboots) {
            EXPECT_TRUE(
                waitUntil([&] { return root->journal() == "sync; reboot\n"; }, std::chrono::seconds(10)))
                << root->journal();
        } else {
            // An empty journal says little until the event has been handled. For application 6 and
            // timer 2 the log line ending in id=[2] shows that it has, and the journal is looked
            // at after that.
            std::string seen = "onPropertyUpdateTimeOut::appId=[6] and id=[" + std::to_string(c.timer) + "]";
            if (c.app == 6) {
                EXPECT_TRUE(waitUntil([&] { return daemon->errors().find(seen) != std::string::npos; }));
            }
            EXPECT_EQ(root->journal(), "");
        }
    }
    EXPECT_EQ(daemon->errors().find("appId=[5]"), std::string::npos);
}
