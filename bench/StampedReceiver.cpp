// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/StampedReceiver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const int POLL_MS = 100;
const size_t MAX_DATAGRAM = 512U;
const unsigned int STAMP_PROBES = 200U;
const unsigned int STAMP_PROBE_WAIT_MS = 5U;
const int64_t NS_PER_S = 1000000000;

int64_t realtimeNs() {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}
} // namespace

CStampedReceiver::CStampedReceiver(const std::string& address, const std::vector<uint16_t>& ports)
    : m_ports(), m_tick(), m_run(false), m_thread(), m_mutex() {
    for (uint16_t number : ports) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
        const int buffer = 4 * 1024 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
        const sockaddr_in self = CStampedReceiver::address(address, number);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof(self)) != 0) {
            std::fprintf(stderr, "cannot bind %s:%u: %s\n", address.c_str(), number, std::strerror(errno));
            std::exit(1);
        }
        m_ports.push_back(Port{number, fd, Handler(), {}});
    }
    if (!m_ports.empty())
        waitForKernelStamps(m_ports.front(), CStampedReceiver::address(address, m_ports.front().number));
}

CStampedReceiver::~CStampedReceiver() {
    stop();
    for (const Port& port : m_ports)
        ::close(port.fd);
}

void CStampedReceiver::setHandler(uint16_t port, const Handler& handler) {
    Port* found = find(port);
    if (found != nullptr)
        found->handler = handler;
}

void CStampedReceiver::setTick(const Tick& tick) {
    m_tick = tick;
}

void CStampedReceiver::start() {
    m_run = true;
    m_thread = std::thread([this] { loop(); });
}

void CStampedReceiver::stop() {
    m_run = false;
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<StampedDatagram> CStampedReceiver::take(uint16_t port) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<StampedDatagram> out;
    Port* found = find(port);
    if (found != nullptr)
        out.swap(found->datagrams);
    return out;
}

void CStampedReceiver::sendFrom(uint16_t port, const std::vector<unsigned char>& bytes,
                                const sockaddr_in& to) {
    const Port* found = find(port);
    if (found != nullptr)
        ::sendto(found->fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof(to));
}

sockaddr_in CStampedReceiver::address(const std::string& dotted, uint16_t port) {
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, dotted.c_str(), &addr.sin_addr);
    return addr;
}

CStampedReceiver::Port* CStampedReceiver::find(uint16_t port) {
    for (Port& candidate : m_ports) {
        if (candidate.number == port)
            return &candidate;
    }
    return nullptr;
}

bool CStampedReceiver::receive(int fd, StampedDatagram& datagram) {
    unsigned char data[MAX_DATAGRAM];
    char control[256];
    iovec iov = {data, sizeof(data)};
    msghdr msg = {};
    sockaddr_in from = {};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof(from);
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    const ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0)
        return false;
    datagram.ns = -1;
    datagram.bytes.assign(data, data + n);
    datagram.from = from;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec ts;
            std::memcpy(&ts, CMSG_DATA(c), sizeof(ts));
            datagram.ns = static_cast<int64_t>(ts.tv_sec) * NS_PER_S + ts.tv_nsec;
        }
    }
    return true;
}

// The kernel turns receive stamps on for the whole system in deferred work once the first
// socket asks for them; until that has run, a datagram is stamped when it is read, not when it
// arrives. Datagrams to ourselves, read a while after they were sent, show when stamps are
// taken on arrival.
void CStampedReceiver::waitForKernelStamps(const Port& port, const sockaddr_in& self) {
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (unsigned int attempt = 0U; attempt < STAMP_PROBES; attempt++) {
        const unsigned char byte = 0U;
        ::sendto(probe, &byte, sizeof(byte), 0, reinterpret_cast<const sockaddr*>(&self), sizeof(self));
        const int64_t sent = realtimeNs();
        std::this_thread::sleep_for(std::chrono::milliseconds(STAMP_PROBE_WAIT_MS));
        StampedDatagram datagram;
        if (receive(port.fd, datagram) && datagram.ns >= 0 && datagram.ns <= sent)
            break;
    }
    ::close(probe);
}

void CStampedReceiver::loop() {
    std::vector<pollfd> fds;
    for (const Port& port : m_ports)
        fds.push_back(pollfd{port.fd, POLLIN, 0});
    while (m_run) {
        if (::poll(fds.data(), fds.size(), POLL_MS) > 0) {
            for (size_t i = 0U; i < fds.size(); i++) {
                if ((fds[i].revents & POLLIN) == 0)
                    continue;
                StampedDatagram datagram;
                while (receive(fds[i].fd, datagram)) {
                    if (m_ports[i].handler)
                        m_ports[i].handler(datagram);
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_ports[i].datagrams.push_back(datagram);
                }
            }
        }
        if (m_tick)
            m_tick();
    }
}
