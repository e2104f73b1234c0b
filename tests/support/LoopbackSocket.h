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
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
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
    // Close-on-exec; throws, naming the reason and the holder, when the address cannot be
    // bound (TestSocket).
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

// Reads one datagram from `fd` with its arrival time: the kernel's stamp where the socket has
// SO_TIMESTAMPNS set, moved onto the test clock, else the time it was read, never earlier
// than the kernel's. `from` may be null. The bytes read, or -1 as recvmsg() returns.
ssize_t receiveStamped(int fd, uint8_t* buffer, size_t size, sockaddr_in* from, TestClock::time_point& when);

#endif
