// SPDX-License-Identifier: GPL-2.0-or-later
// The notify socket's address as $NOTIFY_SOCKET writes it, and no datagram without one.
#include "daemon/ServiceNotifier.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST(ServiceNotifierAddress, PathOrAbstractName) {
    const struct {
        const char* value;
        bool valid;
        std::string address;
    } cases[] = {
        {"/run/systemd/notify", true, "/run/systemd/notify"},
        {"@vesperon/notify", true, std::string("\0vesperon/notify", 16U)},
        {"relative/path", false, ""},
        {"@", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        std::string address;
        EXPECT_EQ(CServiceNotifier::socketAddress(c.value, address), c.valid) << c.value;
        if (c.valid) {
            EXPECT_EQ(address, c.address) << c.value;
        }
    }
    std::string address;
    EXPECT_FALSE(CServiceNotifier::socketAddress("/" + std::string(200U, 'x'), address));
}

TEST(ServiceNotifierSend, NothingToDoWithoutAServiceManager) {
    const char* previous = ::getenv("NOTIFY_SOCKET");
    const std::string saved = previous != nullptr ? previous : "";
    ::unsetenv("NOTIFY_SOCKET");
    int error = -1;
    EXPECT_FALSE(CServiceNotifier::notify("READY=1", error));
    EXPECT_EQ(error, 0);

    // A socket that is not there is an error the daemon reports.
    ::setenv("NOTIFY_SOCKET", "/nonexistent/vesperon-notify", 1);
    EXPECT_FALSE(CServiceNotifier::notify("READY=1", error));
    EXPECT_NE(error, 0);

    if (previous != nullptr)
        ::setenv("NOTIFY_SOCKET", saved.c_str(), 1);
    else
        ::unsetenv("NOTIFY_SOCKET");
}
