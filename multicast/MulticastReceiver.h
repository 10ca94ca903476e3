#ifndef VESK_MULTICAST_MULTICASTRECEIVER_H
#define VESK_MULTICAST_MULTICASTRECEIVER_H

#include <netinet/in.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One received datagram. The payload holds length bytes followed by a zero
// byte, so it can be read as text too.
struct MulticastDatagram {
    std::vector<char> payload;
    int length = 0;
    std::string sender; // dotted quad
};

using MulticastCallback = int (*)(MulticastDatagram*);

// Joins one IPv4 multicast group on one UDP port and hands every datagram to
// the callback on one of a few worker threads. Datagrams that arrive while
// every worker is busy wait in a short queue; beyond it they are dropped, so
// a flood costs neither threads nor memory. Reports go to standard output
// and standard error.
struct MulticastReceiver {
    static constexpr int kWorkers = 4;
    static constexpr size_t kQueueLimit = 64;
    static constexpr int kMaxPayload = 65507; // the largest UDP payload over IPv4

    // The receiver is running when it returns; null on failure, with
    // nothing left open.
    static MulticastReceiver* open(
        const char* interfaceName, const char* group, int port, MulticastCallback callback);
    // Asks the receiver to end and returns at once; the receiver thread
    // frees the record, which must not be used afterwards.
    static int close(MulticastReceiver* receiver);

    static void run(MulticastReceiver* receiver);
    static void dispatch(MulticastReceiver* receiver);

    int socket = -1;
    int cancelPipe[2] = { -1, -1 };
    int running = 0; // under mutex
    MulticastCallback callback = nullptr;
    ip_mreq membership {};
    std::mutex mutex;

    // Between the receiver thread and the workers, under mutex.
    std::deque<std::unique_ptr<MulticastDatagram>> queue;
    std::condition_variable queueChanged;
    bool closing = false;
    std::vector<std::thread> workers;
    unsigned long dropped = 0;

    ~MulticastReceiver();

private:
    MulticastReceiver() = default;
    void receiveOne();
};

#endif
