// SPDX-License-Identifier: GPL-2.0-or-later
// A UDP socket bound to one loopback address and port for the test counterparts of the daemon:
// it sends to an address given as text and reads each datagram with its sender and its
// arrival time. The arrival time is the kernel's, where the socket gives it (SO_TIMESTAMPNS):
// on loopback that is the moment the sender wrote the datagram, whatever held up the reading
// thread. Otherwise it is the time the datagram was read, never earlier than the kernel's.
#ifndef VESPERON_TESTS_SUPPORT_LOOPBACKSOCKET_H
#define VESPERON_TESTS_SUPPORT_LOOPBACKSOCKET_H

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/socket.h>
#include <vector>

using TestClock = std::chrono::steady_clock;

// An IPv4 address and port as the tests write them, both readable.
struct UdpEndpoint {
    std::string address;
    uint16_t port;

    bool operator==(const UdpEndpoint& other) const { return address == other.address && port == other.port; }
    bool operator!=(const UdpEndpoint& other) const { return !(*this == other); }
    std::string text() const { return address + ":" + std::to_string(port); }
};

struct ReceivedDatagram {
    std::vector<uint8_t> bytes;
    UdpEndpoint from;
    TestClock::time_point when;
};

class LoopbackSocket {
public:
    // Throws when the address cannot be bound.
    LoopbackSocket(const std::string& address, uint16_t port);
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    void send(const std::vector<uint8_t>& bytes, const UdpEndpoint& to) const;
    // Waits up to `timeout` for one datagram; false when none came.
    bool receive(ReceivedDatagram& datagram, std::chrono::milliseconds timeout) const;
    bool kernelTimestamps() const { return m_kernelTimestamps; }

private:
    int m_fd;
    bool m_kernelTimestamps;
};

// The kernel's arrival time of a datagram read with recvmsg() on the test clock: how long
// ago, on the real-time clock the kernel stamps with, it arrived. `realNow` is read before
// `now`, so a delay between the two readings makes the arrival later, never earlier. `now`
// without a stamp, or with one from the future (the real-time clock was set).
TestClock::time_point kernelArrival(const msghdr& message, const timespec& realNow,
                                    TestClock::time_point now);

#endif
