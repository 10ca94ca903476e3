/*
 * Receives the UDP datagrams of one multicast group on a receiver thread and passes them through a
 * bounded queue to worker threads that run the callback. open() builds the socket, the pipe and
 * the membership, then starts the threads. run() waits in select() and has receiveOne() fill the
 * queue, which dispatch() empties. close() clears running and writes a byte to the pipe to wake
 * select(); run() then joins the workers and deletes the record, which belongs to that thread once
 * open() has returned it.
 */
#include "multicast/MulticastReceiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Also cleans up after the early returns of open(), so it must cope with a half-built record: a
// descriptor still at -1 was not opened and is skipped.
MulticastReceiver::~MulticastReceiver()
{
    if (socket >= 0)
        ::close(socket);
    for (int end : cancelPipe)
        if (end >= 0)
            ::close(end);
}

MulticastReceiver* MulticastReceiver::open(
    const char* interfaceName, const char* group, int port, MulticastCallback callback)
{
    std::puts("Open socket");
    // Owns the record until the threads start; each return of nullptr below destroys it and closes
    // what was opened.
    std::unique_ptr<MulticastReceiver> receiver(new MulticastReceiver());

    receiver->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (receiver->socket < 0) {
        std::perror("Opening datagram socket error.");
        return nullptr;
    }
    if (::pipe2(receiver->cancelPipe, O_CLOEXEC) != 0) {
        receiver->cancelPipe[0] = receiver->cancelPipe[1] = -1;
        std::perror("pipe() syscall error");
        return nullptr;
    }
    std::puts("Open socket");

    int reuse = 1;
    if (::setsockopt(receiver->socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) < 0) {
        std::perror("Setting SO_REUSEADDR error.");
        return nullptr;
    }
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(receiver->socket, reinterpret_cast<sockaddr*>(&local), sizeof(local)) < 0) {
        std::perror("Binding datagram socket error.");
        return nullptr;
    }

    // INADDR_ANY leaves the choice of interface to the kernel, which is what a null interfaceName
    // gets; a given name is resolved to its IPv4 address instead.
    receiver->membership.imr_interface.s_addr = htonl(INADDR_ANY);
    if (interfaceName) {
        ifreq request {};
        std::strncpy(request.ifr_name, interfaceName, IFNAMSIZ - 1);
        request.ifr_addr.sa_family = AF_INET;
        if (::ioctl(receiver->socket, SIOCGIFADDR, &request) < 0) {
            std::perror("Failed to get IP address of local interface.");
            return nullptr;
        }
        receiver->membership.imr_interface = reinterpret_cast<sockaddr_in*>(&request.ifr_addr)->sin_addr;
    }

    std::printf("Joining group init [%s:%d]\n", group, port);
    receiver->membership.imr_multiaddr.s_addr = inet_addr(group);
    if (::setsockopt(receiver->socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &receiver->membership,
            sizeof(receiver->membership))
        < 0) {
        std::perror("Adding multicast group error.");
        return nullptr;
    }

    std::printf("Muticast trying to init receiver thread [%s:%d]\n", group, port);
    // Both fields are set before any thread exists, so no thread can see them unset.
    receiver->running = 1;
    receiver->callback = callback;
    MulticastReceiver* raw = receiver.release();
    for (int i = 0; i < kWorkers; ++i)
        raw->workers.emplace_back(dispatch, raw);
    std::thread(run, raw).detach();
    std::printf("Muticast listening on [%s:%d]\n", group, port);
    std::fflush(stdout);
    return raw;
}

int MulticastReceiver::close(MulticastReceiver* receiver)
{
    if (!receiver)
        return -1;
    {
        std::lock_guard<std::mutex> lock(receiver->mutex);
        receiver->running = 0;
    }
    const char byte = 1;
    if (::write(receiver->cancelPipe[1], &byte, 1) != 1) {
        std::perror("Error writing to select() canceling pipe.");
        return -1;
    }
    return 0;
}

void MulticastReceiver::receiveOne()
{
    auto datagram = std::make_unique<MulticastDatagram>();
    // One byte more than recvfrom() may fill, so a zero byte remains even behind a datagram of
    // 65507 bytes.
    datagram->payload.assign(kMaxPayload + 1, 0);
    sockaddr_in from {};
    socklen_t fromLength = sizeof(from);
    ssize_t received = ::recvfrom(
        socket, datagram->payload.data(), kMaxPayload, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // select() can report a datagram that is gone by the time of the read; the nonblocking socket
    // then returns here instead of stalling the thread that also watches the pipe.
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (received <= 0) {
        std::perror("One arg is NULL\n");
        return;
    }
    datagram->length = static_cast<int>(received);
    // Keep only what arrived, and the zero byte behind it.
    datagram->payload.resize(static_cast<size_t>(received) + 1);
    // A 12-byte datagram needs 13 bytes; without this, 64 queued ones could hold 65508 bytes each,
    // about 4 MB.
    datagram->payload.shrink_to_fit();
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
    datagram->sender = text;

    std::lock_guard<std::mutex> lock(mutex);
    if (queue.size() >= kQueueLimit) {
        // The old value is tested, so drops are reported at 1, 1001, 2001 and so on.
        if (dropped++ % 1000 == 0)
            std::printf("Multicast queue full, datagrams dropped: %lu\n", dropped);
        return;
    }
    queue.push_back(std::move(datagram));
    queueChanged.notify_one();
}

void MulticastReceiver::run(MulticastReceiver* receiver)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(receiver->mutex);
            if (!receiver->running)
                break;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(receiver->socket, &readable);
        FD_SET(receiver->cancelPipe[0], &readable);
        int highest = std::max(receiver->socket, receiver->cancelPipe[0]);
        if (::select(highest + 1, &readable, nullptr, nullptr, nullptr) < 0)
            continue;

        bool cancelled = false;
        // Ready descriptors in increasing order.
        for (int fd = 0; fd <= highest; ++fd) {
            if (!FD_ISSET(fd, &readable))
                continue;
            if (fd == receiver->socket) {
                receiver->receiveOne();
            } else {
                char bytes[2];
                ssize_t got = ::read(fd, bytes, sizeof(bytes));
                if (got < 0)
                    std::perror("Error reading from select() canceling pipe.");
                else if (got > 0)
                    cancelled = true;
            }
        }
        if (cancelled)
            break;
    }

    ::setsockopt(receiver->socket, IPPROTO_IP, IP_DROP_MEMBERSHIP, &receiver->membership,
        sizeof(receiver->membership));
    {
        // closing is set under the mutex so that no worker can miss it between its test and its
        // wait; datagrams still queued are discarded.
        std::lock_guard<std::mutex> lock(receiver->mutex);
        receiver->closing = true;
        receiver->queue.clear();
    }
    receiver->queueChanged.notify_all();
    // A callback in progress is waited for, since its worker still uses the record that is deleted
    // next.
    for (auto& worker : receiver->workers)
        worker.join();
    delete receiver;
}

void MulticastReceiver::dispatch(MulticastReceiver* receiver)
{
    for (;;) {
        std::unique_ptr<MulticastDatagram> datagram;
        {
            std::unique_lock<std::mutex> lock(receiver->mutex);
            receiver->queueChanged.wait(
                lock, [receiver] { return receiver->closing || !receiver->queue.empty(); });
            // Tested before the queue is touched, because on closing the queue has been cleared
            // and front() would have nothing to return.
            if (receiver->closing)
                return;
            datagram = std::move(receiver->queue.front());
            receiver->queue.pop_front();
        }
        // The lock is released by now, so a slow callback holds up neither receiveOne() nor the
        // other workers.
        if (receiver->callback && !datagram->payload.empty() && datagram->length > 0)
            receiver->callback(datagram.get());
        else
            std::perror("One arg is NULL\n");
    }
}
