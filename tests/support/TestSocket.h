// SPDX-License-Identifier: GPL-2.0-or-later
// How the tests open their UDP sockets, and what they say when one cannot be bound. Every
// socket is close-on-exec: a program a test starts (the daemon, a tool, the vocoder stand-in)
// must not inherit the test's receiver and hold its address after the test, where a later
// test on the same address could not bind it. A bind that fails names the address, the
// system's reason and, where the kernel's socket table and /proc show it, every process that
// holds the port: "cannot bind 127.0.29.170:62031: Address already in use (held by pid 4242:
// /build/vesperond -confdir /tmp/t.x)". Only processes whose descriptors the tests may read
// are found (all of them for root).
#ifndef VESPERON_TESTS_SUPPORT_TESTSOCKET_H
#define VESPERON_TESTS_SUPPORT_TESTSOCKET_H

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class TestSocket {
public:
    // A close-on-exec UDP socket bound to `address` and `port` (0: one the system picks).
    // Throws std::runtime_error with bindFailure()'s text when it cannot be bound.
    static int openUdp(const std::string& address, uint16_t port);
    // The same, without throwing: -1, with the text in `error`.
    static int openUdp(const std::string& address, uint16_t port, std::string& error);

    // "cannot bind ADDRESS:PORT: REASON", and the holders where the reason is that the address
    // is in use and they can be found.
    static std::string bindFailure(const std::string& address, uint16_t port, int error);

    // The processes that hold a UDP socket a bind to the address and port would collide
    // with, "pid N: COMMAND LINE" each; none when nobody can be found.
    static std::vector<std::string> holders(const std::string& address, uint16_t port);

    // The inodes of the sockets among the open descriptors of a process (its /proc directory,
    // "/proc/self" for this one).
    static std::vector<unsigned long> socketInodes(const std::string& procDir);
};

#endif
