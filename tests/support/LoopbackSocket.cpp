// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/LoopbackSocket.h"

#include "support/TestSocket.h"

#include <arpa/inet.h>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {
const size_t MAX_DATAGRAM = 2048U;
const int RECEIVE_BUFFER = 4 * 1024 * 1024;

sockaddr_in socketAddress(const UdpEndpoint& peer) {
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(peer.port);
    addr.sin_addr.s_addr = ::inet_addr(peer.address.c_str());
    return addr;
}

// How long ago the kernel stamped the datagram, on the real-time clock it stamps with, taken
// from the test clock's `now`. `realNow` is read before `now`, so a delay between the two
// readings makes the arrival later, never earlier. `now` without a stamp, or with one from
// the future (the real-time clock was set).
TestClock::time_point kernelArrival(const msghdr& message, const timespec& realNow,
                                    TestClock::time_point now) {
    for (const cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(c))) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS ||
            c->cmsg_len < CMSG_LEN(sizeof(timespec)))
            continue;
        timespec stamp;
        std::memcpy(&stamp, CMSG_DATA(c), sizeof(stamp));
        const auto ago = std::chrono::seconds(realNow.tv_sec - stamp.tv_sec) +
                         std::chrono::nanoseconds(realNow.tv_nsec - stamp.tv_nsec);
        if (ago.count() >= 0)
            return now - std::chrono::duration_cast<TestClock::duration>(ago);
    }
    return now;
}

UdpEndpoint peerOf(const sockaddr_in& addr) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof(text));
    return UdpEndpoint{text, ntohs(addr.sin_port)};
}
} // namespace

LoopbackSocket::LoopbackSocket(const std::string& address, uint16_t port)
    : m_fd(-1), m_kernelTimestamps(false) {
    m_fd = TestSocket::openUdp(address, port);
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &RECEIVE_BUFFER, sizeof(RECEIVE_BUFFER));
    const int on = 1;
    m_kernelTimestamps = ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on)) == 0;
}

LoopbackSocket::~LoopbackSocket() {
    ::close(m_fd);
}

void LoopbackSocket::send(const std::vector<uint8_t>& bytes, const UdpEndpoint& to) const {
    const sockaddr_in addr = socketAddress(to);
    ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
}

bool LoopbackSocket::receive(ReceivedDatagram& datagram, std::chrono::milliseconds timeout) const {
    pollfd pfd = {m_fd, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0)
        return false;

    uint8_t buffer[MAX_DATAGRAM];
    sockaddr_in from = {};
    const ssize_t n = receiveStamped(m_fd, buffer, sizeof(buffer), &from, datagram.when);
    if (n < 0)
        return false;

    datagram.bytes.assign(buffer, buffer + n);
    datagram.from = peerOf(from);
    return true;
}

ssize_t receiveStamped(int fd, uint8_t* buffer, size_t size, sockaddr_in* from, TestClock::time_point& when) {
    iovec data = {buffer, size};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message = {};
    message.msg_name = from;
    message.msg_namelen = from != nullptr ? sizeof(*from) : 0U;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t n = ::recvmsg(fd, &message, 0);
    timespec realNow = {};
    ::clock_gettime(CLOCK_REALTIME, &realNow);
    const TestClock::time_point now = TestClock::now();
    if (n >= 0)
        when = kernelArrival(message, realNow, now);
    return n;
}
