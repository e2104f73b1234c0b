// SPDX-License-Identifier: GPL-2.0-or-later
// A loopback receiver for the benchmarks: UDP sockets on several ports of one address, read
// by a thread of its own, that keeps every datagram with the kernel's receive stamp
// (SO_TIMESTAMPNS, on the real-time clock), so that the receiving thread's own wake-up latency
// never counts. A port may also have a handler that answers datagrams from the same socket
// (a DMR login), and a tick runs on the same thread at least every 100 ms for timers.
#ifndef VESPERON_BENCH_STAMPEDRECEIVER_H
#define VESPERON_BENCH_STAMPEDRECEIVER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

struct StampedDatagram {
    int64_t ns; // the kernel's receive stamp, ns since the epoch; -1 when it had none
    std::vector<unsigned char> bytes;
    sockaddr_in from;
};

class CStampedReceiver {
public:
    using Handler = std::function<void(const StampedDatagram&)>;
    using Tick = std::function<void()>;

    // Binds every port on `address` and waits until the kernel stamps datagrams on arrival;
    // exits the process with a message when a port cannot be bound.
    CStampedReceiver(const std::string& address, const std::vector<uint16_t>& ports);
    ~CStampedReceiver();
    CStampedReceiver(const CStampedReceiver&) = delete;
    CStampedReceiver& operator=(const CStampedReceiver&) = delete;

    // Both before start(); they run on the receiving thread.
    void setHandler(uint16_t port, const Handler& handler);
    void setTick(const Tick& tick);
    void start();
    // Ends the receiving thread, so that what its handlers and tick use may go; the
    // destructor does it too.
    void stop();

    // The datagrams received on `port` since the last take, in their order of arrival.
    std::vector<StampedDatagram> take(uint16_t port);
    // Sends from the socket of `port`, so that the answer comes from the address a peer knows.
    void sendFrom(uint16_t port, const std::vector<unsigned char>& bytes, const sockaddr_in& to);

    static sockaddr_in address(const std::string& dotted, uint16_t port);

private:
    struct Port {
        uint16_t number;
        int fd;
        Handler handler;
        std::vector<StampedDatagram> datagrams;
    };
    std::vector<Port> m_ports;
    Tick m_tick;
    std::atomic<bool> m_run;
    std::thread m_thread;
    std::mutex m_mutex;

    Port* find(uint16_t port);
    static bool receive(int fd, StampedDatagram& datagram);
    void waitForKernelStamps(const Port& port, const sockaddr_in& self);
    void loop();
};

#endif
