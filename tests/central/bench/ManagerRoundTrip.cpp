// Round trips through the manager service on a private bus: getItem of the
// client against a bare org.freedesktop.DBus.Peer.Ping to the same service.
// Then the resident memory of the idle service and of an idle client
// (central_bus_peer). Built with the tests, run by hand:
//   build/tests/central/central_bench
#include "central/DbusGMainLoop.h"
#include "central/DbusManagerClient.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Reorders the caller's samples, since nth_element only places the middle one and does not sort.
// For an even count it returns the upper middle: of 1, 2, 3, 4 it gives 3, not 2.5.
double medianMicros(std::vector<double>& samples)
{
    if (samples.empty())
        return 0.0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// Clocks every call separately, because the library's own time is an average over the iterations
// and a few slow calls would shift it. The median is reported as an extra counter for each
// repetition.
template <typename Call> void timeCalls(benchmark::State& state, Call call)
{
    std::vector<double> samples;
    // Well above the 5000 iterations registered below, so the vector does not reallocate inside
    // the measured loop.
    samples.reserve(100000);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        call();
        samples.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["median_us"] = medianMicros(samples);
}

// The first call brings up the bus, then the main loop, then the connected client, in that order;
// later calls return the same object. It is never deleted, so no destructor of it runs at exit.
DbusManagerClient& client()
{
    static DbusManagerClient* instance = [] {
        PrivateBus::shared();
        DbusGMainLoop::getInstance()->start();
        auto* created = new DbusManagerClient();
        created->connect();
        return created;
    }();
    return *instance;
}

void BM_GetItem(benchmark::State& state)
{
    DbusManagerClient& manager = client();
    std::string key;
    std::string value;
    timeCalls(state, [&] { manager.getItem(5, key, value); });
}

void BM_SetSignal(benchmark::State& state)
{
    DbusManagerClient& manager = client();
    timeCalls(state, [&] { manager.signalWebServerUserIsLoggedIn(); });
}

void BM_PeerPing(benchmark::State& state)
{
    // Called only for its setup, so the private bus is up before this function asks for the system
    // bus connection.
    client();
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    timeCalls(state, [&] {
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.vesk.Manager", "/org/vesk/Manager",
            "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        if (reply)
            g_variant_unref(reply);
    });
    // g_bus_get_sync hands out a connection shared within the process, so this gives up one
    // reference and does not close it for other holders.
    g_object_unref(connection);
}

// Interleaved, so that both see the same machine load.
BENCHMARK(BM_GetItem)->Iterations(5000)->Repetitions(3);
BENCHMARK(BM_PeerPing)->Iterations(5000)->Repetitions(3);
BENCHMARK(BM_SetSignal)->Iterations(5000)->Repetitions(3);
BENCHMARK(BM_GetItem)->Iterations(5000)->Repetitions(3);
BENCHMARK(BM_PeerPing)->Iterations(5000)->Repetitions(3);
BENCHMARK(BM_SetSignal)->Iterations(5000)->Repetitions(3);

// VmRSS counts shared pages in full, while Pss splits them among the processes that map them, so
// Pss is normally the lower figure.
void printMemory(const char* what, pid_t pid)
{
    std::printf("%-14s VmRSS %6ld kB   Pss %6ld kB   anonymous %6ld kB\n", what, statusValue(pid, "VmRSS:"),
        procValue(pid, "smaps_rollup", "Pss:"), procValue(pid, "smaps_rollup", "Anonymous:"));
}

// An idle client: central_bus_peer, connected, subscribed and registered.
void reportIdleMemory()
{
    PrivateBus& bus = PrivateBus::shared();
    ChildProcess::Options options;
    options.io = ChildProcess::Io::Pipe;
    ChildProcess peer({ CENTRAL_BUS_PEER, "listen", "5" }, options);
    std::string line;
    // The line's text is not used; its arrival shows that the peer is running. The pause after it
    // lets both processes settle before they are measured.
    peer.readLine(line);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("\nIdle memory\n");
    printMemory("service", bus.managerPid());
    printMemory("idle client", peer.pid());
    // Closing the input comes before the wait because it is the only sign to finish that the peer
    // gets here.
    peer.closeInput();
    peer.wait();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever is left over is a mistyped
    // option and ends the run before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportIdleMemory();
    return 0;
}
