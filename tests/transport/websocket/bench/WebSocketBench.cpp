// Round trip and throughput of the transport's own websocket client next to
// cpprestsdk's websocket client, both against the same server. Run by
// scripts/bench-websocket.sh, which starts the server: an echo server, or
// the mock cloud node ("node"), which answers ping calls and only takes in
// other texts.
//
//   websocket_bench URL [round trips] [rounds] [echo|node]
#include "transport/websocket/webSocketClient.h"

#include <cpprest/ws_client.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Counts echoes; waits for a number of them.
class Echoes {
public:
    void arrived(size_t bytes)
    {
        std::lock_guard<std::mutex> hold(_lock);
        ++_count;
        _bytes += bytes;
        _ready.notify_all();
    }
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(_lock);
        return _ready.wait_for(hold, std::chrono::seconds(30), [&] { return _count >= count; });
    }
    size_t count()
    {
        std::lock_guard<std::mutex> hold(_lock);
        return _count;
    }

private:
    std::mutex _lock;
    std::condition_variable _ready;
    size_t _count = 0;
    size_t _bytes = 0;
};

class OwnClient : public webSocketClient {
public:
    explicit OwnClient(Echoes& echoes)
        : _echoes(echoes)
    {
    }
    void onMessage(const std::string& message) override { _echoes.arrived(message.size()); }

private:
    Echoes& _echoes;
};

struct Result {
    double roundTripMicros = 0; // median
    double megabytesPerSecond = 0;
};

// Sends one message and waits for its echo, n times; then a burst of large
// messages. send(text) queues a text on the client under test.
// The node answers this call; the echo server returns every text.
const char* const kNodePing = R"({"functionID": "0x3FF", "messageID": "bench"})";
bool nodeMode = false;

bool measure(const std::function<void(const std::string&)>& send, Echoes& echoes, int n, Result& result)
{
    const std::string small = nodeMode ? std::string(kNodePing) : std::string(32, 's');
    std::vector<double> micros;
    for (int i = 0; i < n; ++i) {
        size_t expected = echoes.count() + 1;
        auto start = Clock::now();
        send(small);
        if (!echoes.waitFor(expected)) {
            std::fprintf(stderr, "no echo of a small text\n");
            return false;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    result.roundTripMicros = micros[micros.size() / 2];

    const std::string large(64 * 1024, 'L');
    const int burst = 160;
    // The node answers the closing ping once it has taken in the burst.
    size_t expected = echoes.count() + (nodeMode ? 1 : burst);
    auto start = Clock::now();
    for (int i = 0; i < burst; ++i)
        send(large);
    if (nodeMode)
        send(kNodePing);
    if (!echoes.waitFor(expected)) {
        std::fprintf(stderr, "%zu of %d large texts echoed\n", echoes.count() + burst - expected, burst);
        return false;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // With the echo server both directions carry the bytes.
    result.megabytesPerSecond = (nodeMode ? 1.0 : 2.0) * burst * large.size() / seconds / 1e6;
    return true;
}

bool runOwn(const std::string& url, int n, Result& result)
{
    Echoes echoes;
    OwnClient client(echoes);
    client.setUrl(url);
    if (client.start() != 0) {
        std::fprintf(stderr, "own client: no connection\n");
        return false;
    }
    // The handshake is done once a first echo comes back.
    client.sendText(nodeMode ? kNodePing : "hello");
    if (!echoes.waitFor(1)) {
        std::fprintf(stderr, "own client: no handshake\n");
        return false;
    }
    bool ok = measure([&](const std::string& text) { client.sendText(text); }, echoes, n, result);
    client.closeConnection();
    return ok;
}

bool runLibrary(const std::string& url, int n, Result& result)
{
    using namespace web::websockets::client;
    Echoes echoes;
    websocket_callback_client client;
    client.set_message_handler([&](const websocket_incoming_message& message) {
        echoes.arrived(message.extract_string().get().size());
    });
    try {
        client.connect(utility::conversions::to_string_t(url)).wait();
        bool ok = measure(
            [&](const std::string& text) {
                websocket_outgoing_message message;
                message.set_utf8_message(text);
                client.send(message).wait();
            },
            echoes, n, result);
        client.close().wait();
        return ok;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cpprestsdk: %s\n", error.what());
        return false;
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL [round trips] [rounds] [echo|node]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const int n = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    nodeMode = argc > 4 && std::string(argv[4]) == "node";
    std::vector<double> ownTrip, ownRate, libTrip, libRate;
    for (int round = 0; round < rounds; ++round) {
        Result own;
        Result library;
        if (!runOwn(url, n, own) || !runLibrary(url, n, library)) {
            std::fprintf(stderr, "round %d failed\n", round + 1);
            return 1;
        }
        std::fprintf(stderr, "round %d: own %.1f us %.1f MB/s, cpprestsdk %.1f us %.1f MB/s\n", round + 1,
            own.roundTripMicros, own.megabytesPerSecond, library.roundTripMicros, library.megabytesPerSecond);
        ownTrip.push_back(own.roundTripMicros);
        ownRate.push_back(own.megabytesPerSecond);
        libTrip.push_back(library.roundTripMicros);
        libRate.push_back(library.megabytesPerSecond);
    }
    std::printf("%-22s %18s %22s\n", "client", "round trip (us)", "throughput (MB/s)");
    std::printf("%-22s %18.1f %22.1f\n", "own webSocketClient", median(ownTrip), median(ownRate));
    std::printf("%-22s %18.1f %22.1f\n", "cpprestsdk", median(libTrip), median(libRate));
    std::printf("(medians of %d rounds; round trip: median of %d %s; throughput: 160 texts of 64 KiB, %s)\n",
        rounds, n, nodeMode ? "ping calls answered by the node" : "32-byte texts echoed",
        nodeMode ? "to the node" : "echoed, both directions counted");
    return 0;
}
