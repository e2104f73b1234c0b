// SPDX-License-Identifier: GPL-2.0-or-later
// An idle monitor sleeps on its socket: it wakes for a datagram, for the silence timeout of
// an open stream and for the end of -seconds, not every millisecond.
#include "dstar/HeaderData.h"
#include "support/DaemonProcess.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
const std::string MONITOR = std::string(VESPERON_BINARY_DIR) + "/vesperon-monitor";
const std::string READY = "vesperon-monitor: Receiving on ";

// Voluntary and involuntary context switches of a process so far.
long contextSwitches(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long total = 0L;
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
            long value = 0L;
            status >> value;
            total += value;
        }
    }
    return total;
}

DaemonProcess::Options monitorOptions(const TempDir& dir, const std::vector<std::string>& args) {
    DaemonProcess::Options options;
    options.program = MONITOR;
    options.args = args;
    options.home = dir.path();
    options.stderrPath = dir.file("output.txt");
    return options;
}

void sendHeader(const char* address) {
    CHeaderData header;
    header.setMyCall1(wxT("Q0TEST  "));
    header.setMyCall2(wxT("TIME"));
    header.setYourCall(wxT("CQCQCQ"));
    header.setRptCall1(wxT("Q0TEST G"));
    header.setRptCall2(wxT("Q0TEST A"));
    header.setId(0x1234U);
    unsigned char datagram[G2_HEADER_LENGTH_BYTES];
    header.getG2Data(datagram, G2_HEADER_LENGTH_BYTES, true);

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(40000U);
    to.sin_addr.s_addr = ::inet_addr(address);
    ::sendto(fd, datagram, sizeof(datagram), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    ::close(fd);
}
} // namespace

TEST(MonitorIdle, SleepsUntilTheTimeLimit) {
    TempDir dir;
    const auto started = std::chrono::steady_clock::now();
    DaemonProcess monitor(monitorOptions(dir, {"-address", "127.0.24.40:40000", "-seconds", "3"}));
    ASSERT_TRUE(waitForText(dir.file("output.txt"), READY, 10s)) << readFile(dir.file("output.txt"));

    const long before = contextSwitches(monitor.pid());
    std::this_thread::sleep_for(1500ms);
    const long after = contextSwitches(monitor.pid());
    // Polling every millisecond would give some 1,500.
    EXPECT_LE(after - before, 5L);

    EXPECT_EQ(monitor.wait(10s), 0) << readFile(dir.file("output.txt"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 3s);
}

TEST(MonitorIdle, WakesForTheSilenceTimeoutOfAStream) {
    TempDir dir;
    DaemonProcess monitor(
        monitorOptions(dir, {"-address", "127.0.24.41:40000", "-count", "1", "-seconds", "60"}));
    ASSERT_TRUE(waitForText(dir.file("output.txt"), READY, 10s)) << readFile(dir.file("output.txt"));

    // A header and then silence: the stream ends by its timeout of 2 s, with nothing else to
    // wake the monitor, and the count of one ends the monitor.
    const auto sent = std::chrono::steady_clock::now();
    sendHeader("127.0.24.41");
    EXPECT_EQ(monitor.wait(10s), 0) << readFile(dir.file("output.txt"));
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 4s);
    EXPECT_NE(readFile(dir.file("output.txt")).find("Q0TEST A"), std::string::npos)
        << readFile(dir.file("output.txt"));
}

TEST(MonitorIdle, StopSignalEndsAWaitWithoutLimit) {
    TempDir dir;
    DaemonProcess monitor(monitorOptions(dir, {"-address", "127.0.24.42:40000"}));
    ASSERT_TRUE(waitForText(dir.file("output.txt"), READY, 10s)) << readFile(dir.file("output.txt"));
    std::this_thread::sleep_for(200ms);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(monitor.stop(SIGINT, 5s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
}
