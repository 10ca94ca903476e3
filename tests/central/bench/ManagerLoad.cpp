// Many clients against the manager service on a private bus: each client has
// a connection of its own and alternates SetItem and GetItem. Run once with
// the state stored and once kept in memory only (--state ""), and print the
// latency percentiles and the calls per second of each. Run by hand:
//   build/tests/central/central_load_bench [clients] [writes per client]
#include "support/PrivateBus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One run's outcome. The samples are sorted ascending by the time a caller sees them, and failures
// counts calls, not clients.
struct Result {
    double seconds = 0;
    std::vector<double> micros;
    int failures = 0;
};

// Starts one thread per client, lets each fill its own slot, then merges the slots after the
// joins. The elapsed time therefore covers thread start and connecting as well as the calls.
Result runLoad(const std::string& address, int clients, int writes)
{
    // Both vectors get their full size before a thread starts and are never resized while threads
    // run. Each thread writes only the elements at its own index, so no lock is needed.
    std::vector<std::vector<double>> samples(static_cast<size_t>(clients));
    std::vector<int> failures(static_cast<size_t>(clients), 0);
    std::vector<std::thread> threads;
    const Clock::time_point start = Clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            GError* error = nullptr;
            GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                    | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            if (!connection) {
                g_error_free(error);
                // A client that cannot connect counts both calls of each planned write as failed
                // but adds no samples. With 2000 writes that is 4000 failures, which the printed
                // call count does not include.
                failures[static_cast<size_t>(c)] = writes * 2;
                return;
            }
            auto& mine = samples[static_cast<size_t>(c)];
            mine.reserve(static_cast<size_t>(writes) * 2);
            // Gives each client an id of its own, 5000 for the first and 5001 for the next, so
            // clients never write each other's item.
            const int id = 5000 + c;
            for (int i = 0; i < writes; ++i) {
                const std::string value = std::to_string(i);
                for (int call = 0; call < 2; ++call) {
                    GVariant* parameters = call == 0 ? g_variant_new("(iss)", id, "n", value.c_str())
                                                     : g_variant_new("(i)", id);
                    // The clock starts after the parameters are built, so the sample covers only
                    // the call. The call consumes the floating variant, which is why a new one is
                    // made every time.
                    const Clock::time_point before = Clock::now();
                    GVariant* reply = g_dbus_connection_call_sync(connection, "org.vesk.Manager",
                        "/org/vesk/Manager", "org.vesk.Manager", call == 0 ? "SetItem" : "GetItem",
                        parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
                    // Recorded before the reply is checked, so failed calls are part of the
                    // percentiles and the rate too.
                    mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
                    if (reply)
                        g_variant_unref(reply);
                    else
                        ++failures[static_cast<size_t>(c)];
                }
            }
            g_object_unref(connection);
        });
    for (std::thread& t : threads)
        t.join();
    Result result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (size_t c = 0; c < samples.size(); ++c) {
        result.micros.insert(result.micros.end(), samples[c].begin(), samples[c].end());
        result.failures += failures[c];
    }
    // percentile() indexes into this order and print() takes the last element as the maximum.
    std::sort(result.micros.begin(), result.micros.end());
    return result;
}

double percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    // With 200000 samples and p 0.99 this picks index 198000. The clamp keeps p = 1 on the last
    // element.
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

void print(const char* name, const Result& r)
{
    std::printf("%-16s %8zu calls  %8.0f calls/s  p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  failed %d\n",
        name, r.micros.size(), static_cast<double>(r.micros.size()) / r.seconds,
        percentile(r.micros, 0.5) / 1000, percentile(r.micros, 0.99) / 1000,
        r.micros.empty() ? 0 : r.micros.back() / 1000, r.failures);
}

} // namespace

int main(int argc, char** argv)
{
    const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
    const int writes = argc > 2 ? std::atoi(argv[2]) : 2000;
    PrivateBus& bus = PrivateBus::shared();
    std::printf("%d clients, %d writes and %d reads each\n", clients, writes, writes);

    bus.stopManager();
    bus.startManager({ "--state", "" });
    const Result memory = runLoad(bus.address(), clients, writes);
    print("storage off", memory);

    bus.stopManager();
    bus.startManager();
    const Result stored = runLoad(bus.address(), clients, writes);
    print("storage on", stored);

    // Below 1 means that storing the state costs throughput: 0.80 is a fifth fewer calls per
    // second.
    std::printf("throughput stored / off: %.2f\n",
        (static_cast<double>(stored.micros.size()) / stored.seconds)
            / (static_cast<double>(memory.micros.size()) / memory.seconds));
    return 0;
}
