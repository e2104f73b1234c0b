// SPDX-License-Identifier: GPL-2.0-or-later
// What goes to a program another one starts: none of a test's sockets goes to the daemon the
// test starts (it would hold the test's address after the test, and a later test on the same
// address could not bind it), and none of the daemon's own sockets and files would go to a
// program the daemon started. This file's addresses are 127.0.41.1 and 127.0.41.2.
#include "support/DMRCounterpart.h"
#include "support/G2Receiver.h"
#include "support/LoopbackPeer.h"
#include "support/Station.h"
#include "support/TestSocket.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {
const char ADDRESS[] = "127.0.41.1";
const char PEER_ADDRESS[] = "127.0.41.2";
const uint16_t MASTER_PORT = 62031U;
const uint16_t GATEWAY_PORT = 62032U;
const uint32_t GATEWAY_ID = 10000041U;
const char PASSWORD[] = "passphrase";

std::string config() {
    return std::string("callsign=q0test\nsendA=1\naddress=") + ADDRESS +
           "\nformat=2\ninterval=0\ndmr=1\ndmrAddress=" + ADDRESS +
           "\ndmrPort=" + std::to_string(MASTER_PORT) + "\ndmrPassword=" + PASSWORD + "\ndmrId=10000100\n";
}

// The descriptors of a process above the standard three, with what each one is.
struct Descriptor {
    int fd;
    std::string target;
};

std::vector<Descriptor> descriptorsOf(pid_t pid) {
    std::vector<Descriptor> found;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr)
        return found;
    while (const dirent* entry = ::readdir(stream)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        char target[4096];
        const ssize_t n = ::readlink((dir + "/" + entry->d_name).c_str(), target, sizeof(target) - 1U);
        if (fd > STDERR_FILENO && n > 0)
            found.push_back({fd, std::string(target, static_cast<size_t>(n))});
    }
    ::closedir(stream);
    return found;
}

// Whether the kernel lists the descriptor as close-on-exec ("flags:" in octal).
bool closedOnExec(pid_t pid, int fd) {
    std::istringstream info(readFile("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd)));
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("flags:", 0U) == 0U)
            return (std::strtoul(line.c_str() + 6U, nullptr, 8) & O_CLOEXEC) != 0U;
    }
    return false;
}
} // namespace

TEST(Descriptors, NoTestSocketGoesToTheDaemonAndNoneOfTheDaemonsWouldGoFurther) {
    Station station;
    station.writeConfigText(config());
    G2Receiver receiver(ADDRESS);
    LoopbackPeer peer(PEER_ADDRESS);
    ASSERT_TRUE(peer.bound()) << peer.error();
    DMRCounterpart::Settings settings;
    settings.role = DMRCounterpart::Role::Gateway;
    settings.own = {ADDRESS, GATEWAY_PORT};
    settings.daemon = {ADDRESS, MASTER_PORT};
    settings.id = GATEWAY_ID;
    settings.password = PASSWORD;
    DMRCounterpart gateway(settings);
    const std::vector<unsigned long> ours = TestSocket::socketInodes("/proc/self");
    ASSERT_GE(ours.size(), 3U);

    DaemonProcess daemon(station.options("2026-06-21 14:20:00"));
    // Logged in: the daemon has its sockets, and its log, open.
    ASSERT_TRUE(gateway.waitForLogin(10s)) << readFile(station.stderrPath());
    ASSERT_TRUE(waitForText(station.logFile("2026-06-21"), "Next announcement at", 5s))
        << readFile(station.stderrPath());

    const std::vector<unsigned long> its = TestSocket::socketInodes("/proc/" + std::to_string(daemon.pid()));
    // Its own G2 socket and its master's at least, so the daemon's descriptors were read.
    EXPECT_GE(its.size(), 2U);
    for (unsigned long inode : its)
        EXPECT_EQ(std::find(ours.begin(), ours.end(), inode), ours.end())
            << "the daemon holds the test's socket " << inode;

    // Its sockets and the files of the station (under an emulator, the emulator's own
    // descriptors are neither).
    size_t checked = 0U;
    for (const Descriptor& d : descriptorsOf(daemon.pid())) {
        if (d.target.rfind("socket:", 0U) != 0U && d.target.rfind(station.dir().path(), 0U) != 0U)
            continue;
        checked++;
        EXPECT_TRUE(closedOnExec(daemon.pid(), d.fd)) << "descriptor " << d.fd << ", " << d.target;
    }
    EXPECT_GE(checked, 3U);
    EXPECT_TRUE(daemon.isRunning());
}
