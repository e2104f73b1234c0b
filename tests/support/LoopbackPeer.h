// SPDX-License-Identifier: GPL-2.0-or-later
// A plain UDP socket on its own loopback address, for tests that script the other side of a
// Homebrew session byte by byte: it sends what the script says and takes each datagram back,
// polling the session's link meanwhile so that the code under test runs on the test's thread.
#ifndef VESPERON_TESTS_SUPPORT_LOOPBACKPEER_H
#define VESPERON_TESTS_SUPPORT_LOOPBACKPEER_H

#include "net/DMRSessionLink.h"
#include "support/TestSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A plain socket on its own loopback address, on a port the system picks; close-on-exec.
class LoopbackPeer {
public:
    explicit LoopbackPeer(const char* ip) : m_fd(TestSocket::openUdp(ip, 0U, m_error)) {
        sockaddr_in local = address(ip, 0U);
        m_bound = m_fd >= 0;
        socklen_t length = sizeof(local);
        if (m_bound && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            m_port = ntohs(local.sin_port);
    }
    ~LoopbackPeer() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool bound() const { return m_bound; }
    // Why it could not be bound, as TestSocket::bindFailure() says it.
    const std::string& error() const { return m_error; }
    unsigned int port() const { return m_port; }

    void sendTo(const std::vector<unsigned char>& bytes, const sockaddr_in& to) const {
        ASSERT_EQ(
            ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
            static_cast<ssize_t>(bytes.size()))
            << std::strerror(errno);
    }

    // The next datagram, polling the link (if any) meanwhile; empty after five seconds
    // without one, long enough for a loaded or emulated machine.
    std::vector<unsigned char> receive(CDMRSessionLink* link, int64_t now,
                                       sockaddr_in* from = nullptr) const {
        return receiveWhile(
            [link, now]() {
                if (link != nullptr)
                    link->poll(now);
            },
            from);
    }

    // The same, calling `poll` between the looks. A shorter `timeout` suits a check that
    // nothing comes: what was sent arrives on loopback within it even on an emulated machine.
    std::vector<unsigned char>
    receiveWhile(const std::function<void()>& poll, sockaddr_in* from = nullptr,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        unsigned char buffer[1024];
        for (;;) {
            poll();
            sockaddr_in sender;
            socklen_t length = sizeof(sender);
            const ssize_t n = ::recvfrom(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&sender), &length);
            if (n >= 0) {
                if (from != nullptr)
                    *from = sender;
                return std::vector<unsigned char>(buffer, buffer + n);
            }
            if (std::chrono::steady_clock::now() > deadline)
                return std::vector<unsigned char>();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    static sockaddr_in address(const char* ip, unsigned int port) {
        sockaddr_in sa;
        std::memset(&sa, 0, sizeof(sa));
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = ::inet_addr(ip);
        return sa;
    }

private:
    std::string m_error;
    int m_fd;
    bool m_bound = false;
    unsigned int m_port = 0U;
};

#endif
