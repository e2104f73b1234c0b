// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' own sockets: close-on-exec, and a bind that fails names the reason and who holds
// the address. This file's addresses are 127.0.41.3 and 127.0.41.4.
#include "support/TestSocket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
const uint16_t PORT = 40041U;

std::string ownPid() {
    return std::to_string(::getpid());
}
} // namespace

TEST(TestSocket, CloseOnExecAndABindThatFailsNamesTheReasonAndTheHolder) {
    const int holder = TestSocket::openUdp("127.0.41.3", PORT);
    EXPECT_NE(::fcntl(holder, F_GETFD) & FD_CLOEXEC, 0);

    std::string error;
    EXPECT_EQ(TestSocket::openUdp("127.0.41.3", PORT, error), -1);
    const std::vector<std::string> held = TestSocket::holders("127.0.41.3", PORT);
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(held[0].rfind("pid " + ownPid() + ": ", 0U), 0U) << held[0];
    EXPECT_NE(held[0].find("vesperon_tests"), std::string::npos) << held[0];
    EXPECT_EQ(error, "cannot bind 127.0.41.3:40041: Address already in use (held by " + held[0] + ")");
    EXPECT_THROW(TestSocket::openUdp("127.0.41.3", PORT), std::runtime_error);
    ::close(holder);

    // Freed, it binds; nobody holds another address's port.
    const int again = TestSocket::openUdp("127.0.41.3", PORT, error);
    EXPECT_GE(again, 0) << error;
    ::close(again);
    EXPECT_TRUE(TestSocket::holders("127.0.41.4", PORT).empty());

    // Not an address of this machine: the reason alone.
    EXPECT_EQ(TestSocket::openUdp("192.0.2.1", PORT, error), -1);
    EXPECT_EQ(error, "cannot bind 192.0.2.1:40041: Cannot assign requested address");
}
