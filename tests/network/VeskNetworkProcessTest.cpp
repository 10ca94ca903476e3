// veskNetwork against the fake ConnMan and the manager service, in a network
// namespace of the test's own that holds the "tether" and "wlan0" interfaces.
#include "FakeConnman.h"

#include "network/Controller.h"
#include "network/Monitor.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Service id that resetConnman gives the "Home" network. The tests build journal prefixes and
// state changes from it, but the list expected in the first test spells it out in full, so both
// must change together.
const char* const kHome = "wifi_0011_486f6d65_managed_psk";

// Returns what a shell command writes to standard output; standard error is included only where
// the command itself redirects it. The exit status is dropped and a failed popen gives "", so a
// caller can't tell a failure from empty output.
std::string run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char block[4096];
    size_t n;
    // Appending exactly n bytes keeps a short last block from dragging in bytes left over from the
    // read before.
    while ((n = fread(block, 1, sizeof block, pipe)) > 0)
        output.append(block, n);
    pclose(pipe);
    return output;
}

// A file that can't be opened reads as "", the same as an empty one, so a snapshot doesn't tell
// the two apart.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts whole lines equal to the given one, not occurrences within a line: "a" in "a\nab\na"
// counts 2. A longer command that merely contains the text is therefore not counted.
int countLines(const std::string& text, const std::string& line)
{
    int count = 0;
    std::istringstream in(text);
    for (std::string each; std::getline(in, each);)
        count += each == line;
    return count;
}

// What the test may not change on the machine itself.
struct HostSnapshot {
    std::string addresses; // ip -o addr of the links
    // The order here is the order in which the address texts are joined, so two snapshots compare
    // equal only when built from the same list.
    std::vector<std::string> links;
    // Kept per link so that the text of an earlier snapshot can be rebuilt for fewer links; the
    // joined string alone could not be cut down.
    std::map<std::string, std::string> addressesOf;
    std::string etc;
    std::string processes;

    // With known addresses, the snapshot is built from them instead of asking.
    static HostSnapshot take(
        const std::vector<std::string>& links, const std::map<std::string, std::string>& known = {})
    {
        HostSnapshot snapshot;
        // An empty list means every link present at this moment.
        snapshot.links = links.empty() ? linkNames() : links;
        // Only the addresses can come from the caller. Files and processes are read afresh below
        // even when addresses are given, so a rebuilt snapshot is old in its addresses alone.
        const std::map<std::string, std::string> asked = known.empty() ? addressesByLink() : known;
        for (const std::string& link : snapshot.links) {
            auto found = asked.find(link);
            // A link without an entry is recorded with empty text, not skipped, so it is still a
            // key in addressesOf.
            std::string addresses = found != asked.end() ? found->second : "";
            snapshot.addressesOf[link] = addresses;
            snapshot.addresses += addresses;
        }
        for (const char* file : { "/etc/hostname", "/etc/hosts", "/etc/resolv.conf", "/etc/dnsmasg.conf",
                 "/etc/dnsmasq_static_hosts.conf" })
            snapshot.etc += std::string(file) + ":" + fileText(file) + "\n";
        // With the error output included, a missing directory leaves the same message in both
        // snapshots, and creating the directory in between shows up as a difference.
        snapshot.etc += run("ls /var/lib/connman 2>&1");
        // Matches complete process names and sorts them, so process order doesn't matter but the
        // number does: a second dnsmasq adds a second line.
        snapshot.processes
            = run("ps -eo comm | grep -xE 'dnsmasq|connmanctl|hostnamectl|dhclient|reboot' | sort");
        return snapshot;
    }
    // The addresses of every link, by link: one process however many links
    // the machine has.
    static std::map<std::string, std::string> addressesByLink()
    {
        std::map<std::string, std::string> byLink;
        // Everything from "valid_lft" on is cut because those lifetimes count down, and two
        // snapshots of an unchanged link would otherwise differ.
        std::istringstream in(run("ip -o addr show 2>&1 | sed 's/valid_lft.*//'"));
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string index, link;
            words >> index >> link;
            // A link with several addresses has one line for each, so lines are added to the entry
            // and don't replace it.
            byLink[link] += line + "\n";
        }
        return byLink;
    }
    static std::vector<std::string> linkNames()
    {
        std::vector<std::string> names;
        std::istringstream in(run("ls /sys/class/net"));
        for (std::string name; in >> name;)
            names.push_back(name);
        return names;
    }
};

// Fixture with two lifetimes. The host snapshot, the namespace and the fake ConnMan are made once
// and shared by the suite, while each test gets a new TestRoot and has the bus and the fake reset
// in SetUp. Tests store their settings through the manager first, then call start, and judge the
// daemon by the bus signals, the fake's journal, the root's files and journal, and the log.
class VeskNetworkProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Taken before the namespace and the fake exist, so nothing the suite creates can be part
        // of the reference state.
        host = new HostSnapshot(HostSnapshot::take({}));
        // The process id keeps test programs that run at the same time from using the same
        // namespace name.
        netns = "vesk-net-" + std::to_string(getpid());
        const std::string in = "ip -n " + netns + " ";
        ASSERT_EQ(system(("ip netns add " + netns).c_str()), 0);
        // The steps are joined with &&, so one failure makes the whole result nonzero. Each peer
        // is brought up as well, because a veth end has a carrier only while its other end is up.
        // The address given to wlan0 is the one the station test expects in item 402.
        ASSERT_EQ(
            system((in + "link set lo up && " + in + "link add tether type veth peer name tether-peer && "
                + in + "addr add 192.168.0.1/24 dev tether && " + in + "link set tether up && " + in
                + "link set tether-peer up && " + in + "link add wlan0 type veth peer name wlan0-peer && "
                + in + "addr add 192.168.1.50/24 dev wlan0 && " + in + "link set wlan0 up && " + in
                + "link set wlan0-peer up")
                       .c_str()),
            0);
        PrivateBus::shared();
        fake = new FakeConnman();
    }
    static void TearDownTestSuite()
    {
        delete fake;
        fake = nullptr;
        system(("ip netns del " + netns).c_str());
        // Links that other tests of the machine added or removed meanwhile
        // are not compared.
        std::vector<std::string> now = HostSnapshot::linkNames(), both;
        // Keeps the links found in both lists, in the order of the first snapshot.
        for (const std::string& link : host->links) {
            if (std::find(now.begin(), now.end(), link) != now.end())
                both.push_back(link);
        }
        // The earlier addresses, cut down to the common links. Its files and processes are read
        // now, which is why the checks below take those two from host and not from before.
        HostSnapshot before = HostSnapshot::take(both, host->addressesOf);
        HostSnapshot after = HostSnapshot::take(both);
        EXPECT_EQ(after.addresses, before.addresses);
        EXPECT_EQ(after.etc, host->etc);
        EXPECT_EQ(after.processes, host->processes);
        std::vector<std::string> links = HostSnapshot::linkNames();
        // The interface belongs in the namespace, so the machine's own list must not show it.
        EXPECT_EQ(std::count(links.begin(), links.end(), "tether"), 0);
        delete host;
    }

    // Runs before each test. The manager has to be running before the setItem calls at the end,
    // and the bus reset comes before them so that the values they store are there when the daemon
    // starts.
    void SetUp() override
    {
        bus = &PrivateBus::shared();
        ASSERT_TRUE(bus->startManager());
        bus->reset();
        resetConnman();
        // The daemon looks for connmand among the processes under its root.
        mkdir(root.path("/proc").c_str(), 0755);
        // The daemon's configuration files are expected under this directory, and the tests read
        // them back from there.
        mkdir(root.path("/etc").c_str(), 0755);
        std::string pid = std::to_string(fake->pid());
        // Links the fake's real /proc entry into the root, so that a search there finds a process
        // that is alive and has the fake's id.
        ASSERT_EQ(symlink(("/proc/" + pid).c_str(), root.path("/proc/" + pid).c_str()), 0);
        // This name comes back in the first test both as the TetheringIdentifier and in the
        // hostnamectl command.
        setItem(410, "tetherSSID", "VeskHub");
        // The first test finds this number again as the last value of the timer it looks for.
        setItem(404, "hotspotPeriod", "600000");
    }

    // The fake's two networks in reach, not connected.
    void resetConnman()
    {
        // The ASSERT in this helper, as in setItem and setWifi, leaves only the helper; the
        // calling test goes on with the failure recorded.
        GVariant* reply = fake->control("Reset", nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
        // The last argument is the passphrase the tests treat as correct. The next network has an
        // empty name and is expected in the daemon's list as "Hidden Network".
        fake->addService(kHome, "Home", 70, "idle", "secret123");
        fake->addService("wifi_0011_hidden_managed_psk", "", 30, "idle", "");
    }

    void setItem(int id, const char* key, const std::string& value)
    {
        GVariant* reply = bus->call(
            "org.vesk.Manager", "SetItem", g_variant_new("(iss)", id, key, value.c_str()), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    // Returns the value only and drops the key. A failed call and an empty stored value both give
    // "".
    std::string item(int id)
    {
        GVariant* reply = bus->call("org.vesk.Manager", "GetItem", g_variant_new("(i)", id), "(ss)");
        if (!reply)
            return "";
        const char* key = nullptr;
        const char* value = nullptr;
        // "&s" yields pointers into the reply, so the value must be copied before the reply is
        // released.
        g_variant_get(reply, "(&s&s)", &key, &value);
        std::string text = value;
        g_variant_unref(reply);
        return text;
    }
    // Like item, but for the longer texts. The length in the reply is read and not used; the
    // result ends at the first zero byte.
    std::string text(int id)
    {
        GVariant* reply = bus->call("org.vesk.Manager", "GetText", g_variant_new("(i)", id), "(si)");
        if (!reply)
            return "";
        const char* value = nullptr;
        int length = 0;
        g_variant_get(reply, "(&si)", &value, &length);
        std::string result = value;
        g_variant_unref(reply);
        return result;
    }
    void setWifi(const char* ssid, const char* passphrase)
    {
        GVariant* reply
            = bus->call("org.vesk.Manager", "SetWifi", g_variant_new("(ss)", ssid, passphrase), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    // Counts the journal entries for one signal by comparing the whole entry, so asking for 30
    // doesn't count 301. A test that starts the daemon more than once has to compare with a count
    // taken earlier.
    int signals(int id)
    {
        auto journal = bus->journal();
        return static_cast<int>(std::count(journal.begin(), journal.end(), "signal " + std::to_string(id)));
    }

    // Starts the daemon inside the namespace. "ip netns exec" replaces itself with the program it
    // runs, so a signal sent to the child reaches the daemon itself. Tests that write to its input
    // or read its lines need Io::Pipe.
    std::unique_ptr<ChildProcess> start(
        const std::vector<std::string>& args, ChildProcess::Io io = ChildProcess::Io::Capture)
    {
        std::vector<std::string> argv = { "ip", "netns", "exec", netns, programPath("network/veskNetwork") };
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess::Options options;
        options.env = { { "VESK_TIME_SCALE", "0.01" } };
        options.io = io;
        // Output goes to the test's own root directory, apart from that of other tests.
        options.outputDir = root.dir();
        return std::make_unique<ChildProcess>(argv, options);
    }

    static HostSnapshot* host;
    static std::string netns;
    static FakeConnman* fake;
    // Points to the shared bus and is not owned here.
    PrivateBus* bus = nullptr;
    // A new fixture object is built for each test, so files and the command journal start anew. As
    // a member it also outlives a daemon held in the test body.
    TestRoot root;
};

HostSnapshot* VeskNetworkProcess::host = nullptr;
std::string VeskNetworkProcess::netns;
FakeConnman* VeskNetworkProcess::fake = nullptr;

TEST_F(VeskNetworkProcess, ScansThenOffersTheAccessPointWithItsCaptiveDns)
{
    // The wired entry has strength -1 and no name; the list below shows it as "N/A" and
    // "Ethernet".
    fake->addService("ethernet_0a0b_cable", "", -1, "online", "");
    auto daemon = start({});
    ASSERT_TRUE(waitUntil([&] { return signals(301) >= 1; }, 30s)) << daemon->errors();

    // Each value is itself an array written as a string, hence the second layer of escapes. The
    // arrays run in parallel: the first entries together describe Home, idle, with strength 70.
    EXPECT_EQ(text(1),
        "{ \"psk\": "
        "\"[\\\"\\/net\\/connman\\/service\\/wifi_0011_486f6d65_managed_psk\\\",\\\"\\/net\\/connman\\/"
        "service\\/wifi_0011_hidden_managed_psk\\\",\\\"\\/net\\/connman\\/service\\/"
        "ethernet_0a0b_cable\\\"]\", "
        "\"ssid\": \"[\\\"Home\\\",\\\"Hidden Network\\\",\\\"Ethernet\\\"]\", \"state\": "
        "\"[\\\"idle\\\",\\\"idle\\\",\\\"online\\\"]\", \"strength\": "
        "\"[\\\"70\\\",\\\"30\\\",\\\"N\\/A\\\"]\" }");
    // Compares the order too: name and passphrase have to be set before tethering is switched on.
    EXPECT_EQ(fake->journalWith("SetProperty wifi"),
        (std::vector<std::string> { "SetProperty wifi TetheringIdentifier=VeskHub",
            "SetProperty wifi TetheringPassphrase=***", "SetProperty wifi Tethering=True" }));
    EXPECT_EQ(root.readFile("/etc/dnsmasg.conf"),
        "port=53\n#domain=vesk.cloud\ninterface=tether\naddress=/#/192.168.0.1\nno-hosts\n"
        "listen-address=192.168.0.1\n#dhcp-range=192.168.1.50,192.168.1.200,12h\n"
        "#dhcp-host=02:00:00:00:00:01,10.1.1.100\n#dhcp-option=option:router.192.168.0.1\n"
        "#dhcp-option=3,10.1.1.1\n#addn-hosts=/etc/dnsmasq_static_hosts.conf");
    EXPECT_EQ(root.readFile("/etc/dnsmasq_static_hosts.conf"),
        "192.168.0.1 vesk.hub\n131.107.255.255 dns.msftncsi.com");
    struct stat hostsMode { };
    ASSERT_EQ(stat(root.path("/etc/dnsmasq_static_hosts.conf").c_str(), &hostsMode), 0);
    // The mask removes the file type bits that st_mode also carries.
    EXPECT_EQ(hostsMode.st_mode & 0777, 0755u);
    std::string journal = root.journal();
    // The option names the path under the test's root, so the expected line has to be built from
    // root.path.
    EXPECT_EQ(countLines(journal,
                  "/sbin/dnsmasq --conf-file=" + root.path("/etc/dnsmasg.conf")
                      + " --no-poll --no-resolv --keep-in-foreground"),
        1)
        << journal;
    EXPECT_EQ(countLines(journal, "hostnamectl set-hostname VeskHub"), 1) << journal;
    EXPECT_EQ(journal.find("reboot"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("killall"), std::string::npos) << journal;
    EXPECT_GE(signals(2), 2); // at the start and before the scan
    EXPECT_GE(signals(300), 2);
    EXPECT_GE(signals(3), 1);
    EXPECT_EQ(item(407), "0");
    // The last number is the hotspotPeriod that SetUp stored.
    auto timers = bus->listTimers();
    EXPECT_NE(std::find(timers.begin(), timers.end(), std::make_tuple(5, 0, 1, 600000)), timers.end());

    EXPECT_EQ(daemon->stop(SIGTERM, 10s), SIGTERM);
    // The access point is stopped on the way out; no passphrase reached the log.
    EXPECT_EQ(fake->journalWith("SetProperty wifi Tethering=").back(), "SetProperty wifi Tethering=False");
    std::string log = daemon->errors();
    EXPECT_NE(log.find("STATE_ACCESS_POINT"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret123"), std::string::npos);
}

TEST_F(VeskNetworkProcess, JoinsTheWifiAndWatchesTheInternet)
{
    // These values must be stored before the daemon starts: warm boot, mode 1 and a complete pair
    // are what lead it to the station without offering the hotspot.
    setItem(3, "Warmboot", "true");
    setItem(407, "NetworkMode", "1");
    setWifi("Home", "secret123");
    auto daemon = start({});
    ASSERT_TRUE(waitUntil([&] { return signals(205) >= 1; }, 30s)) << daemon->errors();
    EXPECT_EQ(signals(103), 1);
    // Exactly one request for the passphrase shows that the first answer was accepted.
    EXPECT_EQ(fake->journalWith("RequestInput " + std::string(kHome)).size(), 1u);
    // The address that SetUpTestSuite gave to wlan0 in the namespace.
    EXPECT_EQ(item(402), "192.168.1.50");
    EXPECT_EQ(item(407), "1");
    EXPECT_EQ(root.readFile("/etc/resolv.conf"), "nameserver 8.8.8.8\nnameserver 1.1.1.1");
    EXPECT_EQ(signals(301), 0); // a warm boot goes straight to the station

    // ConnMan going idle ends the station mode at once.
    fake->setServiceState(kHome, "idle");
    // Signal 204 marks the end of the station; the log text checked below names the state that
    // caused it.
    ASSERT_TRUE(waitUntil([&] { return signals(204) >= 1; }, 30s)) << daemon->errors();
    EXPECT_EQ(daemon->stop(SIGTERM, 10s), SIGTERM);
    std::string log = daemon->errors();
    EXPECT_NE(log.find("network is [idle], switch to SCAN mode."), std::string::npos) << log;
    EXPECT_EQ(log.find("secret123"), std::string::npos) << log;
}

TEST_F(VeskNetworkProcess, SignalZeroWhileOnlineKeepsTheStationOnlyForTheSamePair)
{
    // Signal 0 asks to connect again with the stored pair: the station the
    // hub is on counts as connected only when it joined with that very pair.
    struct Case {
        const char* passphrase; // stored before signal 0
        bool kept;
    } cases[] = { { "secret123", true }, { "secret124", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passphrase);
        resetConnman();
        // The bus journal runs on through both cases, so the second must compare with the counts
        // at its own start.
        const int online = signals(205);
        const int hotspots = signals(301);
        setItem(3, "Warmboot", "true");
        setItem(407, "NetworkMode", "1");
        setWifi("Home", "secret123");
        auto daemon = start({});
        ASSERT_TRUE(waitUntil([&] { return signals(205) > online; }, 30s)) << daemon->errors();
        // A cold start from here on: falling back to the scan would open the hotspot.
        setItem(3, "Warmboot", "false");
        // Replaces the stored pair while the station is already up. In the first case it is the
        // same pair again, in the second only the passphrase differs.
        setWifi("Home", c.passphrase);
        auto count = [&](const std::string& line) {
            const std::string log = daemon->errors();
            int found = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                ++found;
            return found;
        };
        // Scans logged before signal 0 don't count against the station, so only an increase over
        // this number does.
        const int scansBefore = count("] STATE_SCAN");
        GVariant* reply = bus->call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", 0), "(b)");
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);

        ASSERT_TRUE(waitUntil(
            [&] {
                // Waits for whichever outcome comes first: a second online message, a failure or a
                // new scan. A wrong outcome then fails in the checks below and doesn't use up the
                // whole minute.
                return count("Network is online.") >= 2 || count("Failed to go online.") >= 1
                    || count("] STATE_SCAN") > scansBefore;
            },
            60s))
            << daemon->errors();
        if (c.kept) {
            // One message from the start and one after signal 0, with no scan in between.
            EXPECT_EQ(count("Network is online."), 2) << daemon->errors();
            EXPECT_EQ(count("] STATE_SCAN"), scansBefore) << daemon->errors();
            EXPECT_EQ(count("Failed to go online."), 0) << daemon->errors();
            EXPECT_TRUE(fake->journalWith("SetProperty wifi Tethering=True").empty());
            EXPECT_EQ(signals(301), hotspots);
            EXPECT_EQ(item(407), "1");
        } else {
            // The one message is from the start; the fake knows "secret123", so the changed pair
            // must not bring a second.
            EXPECT_EQ(count("Network is online."), 1) << daemon->errors();
            EXPECT_EQ(count("INFO wifi already connected."), 0) << daemon->errors();
        }
        EXPECT_EQ(daemon->stop(SIGTERM, 10s), SIGTERM);
    }
}

TEST_F(VeskNetworkProcess, AWrongPassphraseOrAWiredConnectionIsNoStation)
{
    setItem(3, "Warmboot", "true");
    setItem(407, "NetworkMode", "1");
    fake->addService("ethernet_0a0b_cable", "", -1, "online", "");
    struct Case {
        const char* passphrase;
        // The first case fails on the passphrase, the second has the right one but the fake
        // refuses to connect. The wired service is online in both and must not pass for a station.
        bool connectFails;
    } cases[] = { { "wrong-pass", false }, { "secret123", true } };
    for (const Case& c : cases) {
        GVariant* reply = fake->control("SetConnectFails", g_variant_new("(b)", c.connectFails), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
        setWifi("Home", c.passphrase);
        auto daemon = start({});
        // Four failed passes lead back to the scan (and, after a warm boot, to
        // the station again).
        auto scans = [&] {
            std::string log = daemon->errors();
            int count = 0;
            for (size_t at = log.find("] STATE_SCAN"); at != std::string::npos;
                 at = log.find("] STATE_SCAN", at + 1))
                ++count;
            return count;
        };
        // One entry alone would not show that the daemon came back to the scan; the second does.
        ASSERT_TRUE(waitUntil([&] { return scans() >= 2; }, 60s)) << daemon->errors();
        std::string log = daemon->errors();
        // The joining test sees this signal once. Here zero needs no earlier count, since it must
        // hold over both cases.
        EXPECT_EQ(signals(103), 0) << c.passphrase;
        EXPECT_NE(log.find("Failed to go online. Retrying.."), std::string::npos) << log;
        EXPECT_EQ(log.find("Network is online."), std::string::npos) << log;
        EXPECT_EQ(log.find(c.passphrase), std::string::npos) << "passphrase logged";
        EXPECT_EQ(daemon->stop(SIGTERM, 10s), SIGTERM);
    }
    EXPECT_FALSE(fake->journalWith("ReportError " + std::string(kHome)).empty());
}

TEST_F(VeskNetworkProcess, ConsoleTestModeTakesModesFromPipedInput)
{
    auto daemon = start({ "--test" }, ChildProcess::Io::Pipe);
    // All four modes are written at once, so the daemon has to take them line by line and keep
    // what it has not used yet.
    ASSERT_TRUE(daemon->writeInput("2\n4\n3\n7\n"));
    std::vector<std::string> lines;
    std::string line;
    // Stops at the fourth line or the first failed read, so a daemon that falls silent gives a
    // shorter list and a clear difference below.
    while (lines.size() < 4 && daemon->readLine(line, 30s))
        lines.push_back(line);
    EXPECT_EQ(lines,
        (std::vector<std::string> {
            "MODE SELECTED: 2", "MODE SELECTED: 4", "MODE SELECTED: 3", "MODE SELECTED: 7" }));
    EXPECT_EQ(daemon->wait(10s), 0);
    EXPECT_EQ(countLines(root.journal(), "sync; reboot"), 1) << root.journal(); // mode 3
    // Neither SetUp nor this test stores items 3 and 407, so the values seen here were written
    // during the run.
    EXPECT_EQ(item(3), "true");
    EXPECT_EQ(item(407), "1");
    EXPECT_FALSE(text(1).empty()); // mode 2 scanned
}

TEST_F(VeskNetworkProcess, FailingScansResetTheBoard)
{
    fake->setScanFails(true);
    auto daemon = start({ "--test" }, ChildProcess::Io::Pipe);
    ASSERT_TRUE(daemon->writeInput("2\n9\n"));
    EXPECT_EQ(daemon->wait(30s), 0);
    // The journal of the fake shows every scan tried, so this fixes the number of attempts as well
    // as the resets that follow.
    EXPECT_EQ(fake->journalWith("Scan wifi").size(), 4u);
    // Each failed pass asks for a reset; the fourth failed scan in a row too.
    EXPECT_EQ(countLines(root.journal(), "sync; reboot"), 3) << root.journal();
}

TEST_F(VeskNetworkProcess, HostileValuesChangeNothing)
{
    // An SSID list and a hotspot name that did not come from ConnMan.
    std::string list = "{ \"psk\": \"[\\\"\\/net\\/connman\\/service\\/..\\/..\\/..\\/etc\\\"]\", "
                       "\"ssid\": \"[\\\"Home\\\"]\" }";
    // Puts the list in text 1, where the daemon keeps its own scan result. Its single entry
    // carries the name of the stored pair but a service path that climbs out with "..".
    GVariant* reply = bus->call("org.vesk.Manager", "SetText",
        g_variant_new("(isi)", 1, list.c_str(), static_cast<int>(list.size())), nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    setWifi("Home", "secret123");
    // The part after the semicolon makes this no valid host name, so hostnamectl must not run,
    // while the hotspot is still expected to start.
    setItem(410, "tetherSSID", "Vesk;reboot");
    auto daemon = start({ "--test" }, ChildProcess::Io::Pipe);
    ASSERT_TRUE(daemon->writeInput("1\n0\n-1\n"));
    EXPECT_EQ(daemon->wait(60s), 0);
    std::string journal = root.journal();
    // Searches the whole journal, not complete lines, so the program's name counts wherever it
    // appears.
    EXPECT_EQ(journal.find("connmanctl"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("hostnamectl"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("reboot"), std::string::npos) << journal;
    EXPECT_TRUE(fake->journalWith("Connect").empty());
    EXPECT_FALSE(fake->journalWith("SetProperty wifi Tethering=True").empty()); // the hotspot still came up
    // The path in the list ends in /etc, so following it could leave a settings file there; -1
    // means that none exists.
    EXPECT_EQ(access(root.path("/etc/settings").c_str(), F_OK), -1);
}

TEST_F(VeskNetworkProcess, SigtermEndsTheDaemonWhileAConnectIsInFlight)
{
    setItem(3, "Warmboot", "true");
    setItem(407, "NetworkMode", "1");
    setWifi("Home", "secret123");
    // Holds back the answer to Connect so that the signal arrives while the call is still open.
    fake->setConnectDelay(60000);
    auto daemon = start({});
    // The journal entry shows that the call has reached the fake; a signal sent earlier would test
    // only the startup.
    ASSERT_TRUE(waitUntil([&] { return !fake->journalWith("Connect " + std::string(kHome)).empty(); }, 30s))
        << daemon->errors();
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(daemon->stop(SIGTERM, 20s), SIGTERM) << daemon->errors();
    // Measured for the report; a busy machine may take longer than the daemon needs.
    auto took
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    RecordProperty("sigterm_ms", static_cast<int>(took.count()));
    // A connect cut short by the signal must not be taken for a failure that resets the board.
    EXPECT_EQ(countLines(root.journal(), "sync; reboot"), 0) << root.journal();
}

// Uses TEST and not the fixture: the two checks are static functions and need neither bus nor
// namespace.
TEST(NetworkNames, HostAndInterfaceNamesAreChecked)
{
    for (const char* good : { "VeskHub", "Vesk_Socket", "hub-1", "a" })
        EXPECT_TRUE(Controller::isValidHostName(good)) << good;
    // The last name has 64 characters, one more than a host name label may have. A hyphen is
    // refused only at either end, as "hub-1" above is accepted.
    for (const char* bad : { "", "-hub", "hub-", "a b", "a;b", "a/b", "..", "a\nb", "\"q\"",
             "0123456789012345678901234567890123456789012345678901234567890123" })
        EXPECT_FALSE(Controller::isValidHostName(bad)) << bad;
    for (const char* good : { "wlan0", "eth0", "wlp2s0", "br-lan", "eth0.10" })
        EXPECT_TRUE(Monitor::isValidInterfaceName(good)) << good;
    // A single dot inside a name is accepted, as in "eth0.10", but ".." is not. The last name has
    // 18 characters, and Linux allows 15.
    for (const char* bad : { "", "..", "-r", "wlan0;reboot", "a b", "a/b", "averyverylongname0" })
        EXPECT_FALSE(Monitor::isValidInterfaceName(bad)) << bad;
}

} // namespace
