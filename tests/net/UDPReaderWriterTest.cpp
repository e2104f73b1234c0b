// SPDX-License-Identifier: GPL-2.0-or-later
// The UDP socket on loopback only. This file's own addresses are 127.0.0.50 to 127.0.0.59, one
// per test, so that the tests can run in parallel with each other and with other files.
#include "net/UDPReaderWriter.h"

#include "support/LogCapture.h"
#include "support/TestSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <resolv.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const unsigned int GATEWAY_PORT = 40000U;

in_addr ip(const char* dotted) {
    in_addr address;
    address.s_addr = ::inet_addr(dotted);
    return address;
}

std::string dotted(in_addr address) {
    return ::inet_ntoa(address);
}

sockaddr_in socketAddress(const char* address, uint16_t port) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr = ip(address);
    return sa;
}

// The descriptors this process has open, to find the socket an object created.
std::set<int> openDescriptors() {
    std::set<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return fds;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own)
            fds.insert(std::atoi(entry->d_name));
    }
    ::closedir(dir);
    return fds;
}

// The one descriptor that is open now but was not in `before`, or -1.
int newDescriptor(const std::set<int>& before) {
    int found = -1;
    for (int fd : openDescriptors()) {
        if (before.count(fd) == 0U) {
            if (found >= 0)
                return -1;
            found = fd;
        }
    }
    return found;
}

sockaddr_in localAddressOf(int fd) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof(sa));
    socklen_t length = sizeof(sa);
    EXPECT_EQ(0, ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length)) << std::strerror(errno);
    return sa;
}

int reuseAddressOf(int fd) {
    int value = -1;
    socklen_t length = sizeof(value);
    EXPECT_EQ(0, ::getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, &length)) << std::strerror(errno);
    return value;
}

// Whether the descriptor closes when the process runs another program: a program the daemon
// or a tool ever started must not hold the station's ports.
bool closedOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    EXPECT_GE(flags, 0) << std::strerror(errno);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

// Polls receive() until a datagram arrives, an error comes or two seconds have passed: the
// length of a datagram, 0 for an empty one, -1 for an error, -2 when nothing came.
int readWithin(CUDPReaderWriter& socket, unsigned char* buffer, unsigned int length, in_addr& address,
               unsigned int& port) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        unsigned int received = 0U;
        const UDPReceive result = socket.receive(buffer, length, received, address, port);
        if (result == UDPReceive::DATAGRAM)
            return static_cast<int>(received);
        if (result == UDPReceive::FAILED)
            return -1;
        if (std::chrono::steady_clock::now() > deadline)
            return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<unsigned char> pattern(size_t length) {
    std::vector<unsigned char> data(length);
    for (size_t i = 0U; i < length; i++)
        data[i] = static_cast<unsigned char>(i * 7U + 3U);
    return data;
}

// Points this thread's resolver at a loopback socket that never answers, so that a name
// lookup cannot send anything off the machine, and counts the queries it caught.
class ResolverTrap {
public:
    explicit ResolverTrap(const char* address) : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in trap = socketAddress(address, 0U);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&trap), sizeof(trap)) != 0)
            return;
        trap = localAddressOf(m_fd);

        if (::res_init() != 0)
            return;
        _res.nscount = 1;
        _res.nsaddr_list[0] = trap;
        _res.retrans = 1;
        _res.retry = 1;
        m_armed = true;
    }
    ~ResolverTrap() {
        ::res_init();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool armed() const { return m_armed; }
    int queries() const {
        int n = 0;
        unsigned char buffer[512];
        while (::recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0)
            n++;
        return n;
    }

private:
    int m_fd;
    bool m_armed = false;
};

class UDPReaderWriterTest : public ::testing::Test {
protected:
    LogCapture m_log;
};

TEST_F(UDPReaderWriterTest, LookupOfDottedAddressesSkipsTheNameService) {
    ResolverTrap trap("127.0.0.50");
    ASSERT_TRUE(trap.armed());

    EXPECT_EQ("127.0.0.1", dotted(CUDPReaderWriter::lookup(wxT("127.0.0.1"))));
    EXPECT_EQ("10.1.2.3", dotted(CUDPReaderWriter::lookup(wxT("10.1.2.3"))));
    EXPECT_EQ("192.0.2.200", dotted(CUDPReaderWriter::lookup(wxT("192.0.2.200"))));

    EXPECT_EQ(0, trap.queries());
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

TEST_F(UDPReaderWriterTest, LookupResolvesAHostName) {
    // localhost comes from the hosts file; the trap only guards against a system without it.
    ResolverTrap trap("127.0.0.50");
    ASSERT_TRUE(trap.armed());

    EXPECT_EQ("127.0.0.1", dotted(CUDPReaderWriter::lookup(wxT("localhost"))));
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

TEST_F(UDPReaderWriterTest, LookupOfAnUnresolvableNameLogsAndGivesAllOnes) {
    ResolverTrap trap("127.0.0.50");
    ASSERT_TRUE(trap.armed());

    const in_addr address = CUDPReaderWriter::lookup(wxT("nonexistent.invalid"));

    EXPECT_EQ(INADDR_NONE, address.s_addr);
    EXPECT_TRUE(m_log.has(wxLOG_Error, "Cannot find address for host nonexistent.invalid")) << m_log.dump();
    // The query went to the trap and nowhere else.
    EXPECT_GE(trap.queries(), 1);
}

TEST_F(UDPReaderWriterTest, LookupOfANameWithoutANarrowFormFails) {
    ResolverTrap trap("127.0.0.50");
    ASSERT_TRUE(trap.armed());
    const wxString name = wxString::FromUTF8("\xE4\xB8\xAD.invalid");

    EXPECT_EQ(INADDR_NONE, CUDPReaderWriter::lookup(name).s_addr);
    EXPECT_TRUE(m_log.has(wxLOG_Error, "Cannot find address for host \xE4\xB8\xAD.invalid")) << m_log.dump();
}

TEST_F(UDPReaderWriterTest, PortKeepsItsLow16Bits) {
    EXPECT_EQ(0U, CUDPReaderWriter().getPort());
    EXPECT_EQ(GATEWAY_PORT, CUDPReaderWriter(GATEWAY_PORT).getPort());
    EXPECT_EQ(0U, CUDPReaderWriter(wxT("127.0.0.51"), 65536U).getPort());
    EXPECT_EQ(GATEWAY_PORT, CUDPReaderWriter(wxT("127.0.0.51"), 65536U + GATEWAY_PORT).getPort());
}

TEST_F(UDPReaderWriterTest, PortZeroLeavesTheSocketUnboundUntilTheFirstSend) {
    CUDPReaderWriter receiver(wxT("127.0.0.51"), GATEWAY_PORT);
    ASSERT_TRUE(receiver.open()) << m_log.dump();

    // 65536 is port 0 as well: no bind either.
    CUDPReaderWriter sender(wxT("127.0.0.51"), 65536U);
    const std::set<int> before = openDescriptors();
    ASSERT_TRUE(sender.open()) << m_log.dump();
    const int fd = newDescriptor(before);
    ASSERT_GE(fd, 0);

    EXPECT_EQ(0U, ntohs(localAddressOf(fd).sin_port));
    EXPECT_EQ(INADDR_ANY, ntohl(localAddressOf(fd).sin_addr.s_addr));
    EXPECT_EQ(0, reuseAddressOf(fd));
    EXPECT_TRUE(closedOnExec(fd));

    const std::vector<unsigned char> data = pattern(27U);
    ASSERT_TRUE(sender.write(data.data(), 27U, ip("127.0.0.51"), GATEWAY_PORT)) << m_log.dump();
    const unsigned int chosenPort = ntohs(localAddressOf(fd).sin_port);
    EXPECT_NE(0U, chosenPort);

    unsigned char buffer[64];
    in_addr from;
    unsigned int fromPort = 0U;
    ASSERT_EQ(27, readWithin(receiver, buffer, sizeof(buffer), from, fromPort)) << m_log.dump();
    EXPECT_EQ(chosenPort, fromPort);

    sender.close();
    receiver.close();
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

TEST_F(UDPReaderWriterTest, OpenBindsTheGivenAddressAndPort) {
    CUDPReaderWriter socket(wxT("127.0.0.52"), GATEWAY_PORT);
    const std::set<int> before = openDescriptors();
    ASSERT_TRUE(socket.open()) << m_log.dump();
    const int fd = newDescriptor(before);
    ASSERT_GE(fd, 0);

    const sockaddr_in local = localAddressOf(fd);
    EXPECT_EQ("127.0.0.52", dotted(local.sin_addr));
    EXPECT_EQ(GATEWAY_PORT, ntohs(local.sin_port));
    EXPECT_EQ(1, reuseAddressOf(fd));
    EXPECT_TRUE(closedOnExec(fd));

    socket.close();
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

TEST_F(UDPReaderWriterTest, EmptyAddressBindsEveryLocalAddress) {
    // A port that is free right now on every address.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in any = socketAddress("0.0.0.0", 0U);
    ASSERT_EQ(0, ::bind(probe, reinterpret_cast<const sockaddr*>(&any), sizeof(any)));
    const uint16_t port = ntohs(localAddressOf(probe).sin_port);
    ::close(probe);

    CUDPReaderWriter socket(port);
    const std::set<int> before = openDescriptors();
    ASSERT_TRUE(socket.open()) << m_log.dump();
    const int fd = newDescriptor(before);
    ASSERT_GE(fd, 0);

    const sockaddr_in local = localAddressOf(fd);
    EXPECT_EQ(INADDR_ANY, ntohl(local.sin_addr.s_addr));
    EXPECT_EQ(port, ntohs(local.sin_port));
    socket.close();
}

TEST_F(UDPReaderWriterTest, HostNameAsLocalAddressIsInvalid) {
    CUDPReaderWriter socket(wxT("localhost"), GATEWAY_PORT);

    EXPECT_FALSE(socket.open());
    EXPECT_TRUE(m_log.has(wxLOG_Error, "The address is invalid - localhost")) << m_log.dump();
    socket.close();
}

TEST_F(UDPReaderWriterTest, BindFailuresAreReportedWithTheOwnPortAndErrno) {
    // A socket without SO_REUSEADDR holds the address, so ours cannot share it.
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in held = socketAddress("127.0.0.53", GATEWAY_PORT);
    ASSERT_EQ(0, ::bind(holder, reinterpret_cast<const sockaddr*>(&held), sizeof(held)))
        << TestSocket::bindFailure("127.0.0.53", GATEWAY_PORT, errno);

    const struct {
        const char* address;
        int error;
    } cases[] = {
        {"127.0.0.53", EADDRINUSE},
        // Not an address of this machine: bind refuses it locally, nothing is sent.
        {"192.0.2.1", EADDRNOTAVAIL},
    };
    for (const auto& c : cases) {
        m_log.clear();
        CUDPReaderWriter socket(wxString(c.address), GATEWAY_PORT);

        EXPECT_FALSE(socket.open()) << c.address;
        EXPECT_TRUE(m_log.has(wxLOG_Error,
                              "Cannot bind the UDP address (port: 40000), err: " + std::to_string(c.error)))
            << c.address << "\n"
            << m_log.dump();
        socket.close();
    }
    ::close(holder);
}

TEST_F(UDPReaderWriterTest, DatagramRoundTripReportsSenderInHostOrder) {
    CUDPReaderWriter sender(wxT("127.0.0.54"), GATEWAY_PORT);
    CUDPReaderWriter receiver(wxT("127.0.0.55"), GATEWAY_PORT + 1U);
    ASSERT_TRUE(sender.open()) << m_log.dump();
    ASSERT_TRUE(receiver.open()) << m_log.dump();

    const std::vector<unsigned char> data = pattern(56U);
    EXPECT_TRUE(sender.write(data.data(), 56U, ip("127.0.0.55"), GATEWAY_PORT + 1U));

    std::vector<unsigned char> buffer(100U, 0U);
    in_addr from = ip("1.2.3.4");
    unsigned int fromPort = 0U;
    ASSERT_EQ(56, readWithin(receiver, buffer.data(), 100U, from, fromPort)) << m_log.dump();

    EXPECT_EQ(data, std::vector<unsigned char>(buffer.begin(), buffer.begin() + 56));
    EXPECT_EQ("127.0.0.54", dotted(from));
    EXPECT_EQ(GATEWAY_PORT, fromPort);

    // One datagram per write: nothing more is waiting.
    unsigned int length = 0U;
    EXPECT_EQ(UDPReceive::NOTHING, receiver.receive(buffer.data(), 100U, length, from, fromPort));

    sender.close();
    receiver.close();
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

TEST_F(UDPReaderWriterTest, ReadWithNothingWaitingLeavesTheOutputsAlone) {
    CUDPReaderWriter receiver(wxT("127.0.0.56"), GATEWAY_PORT);
    ASSERT_TRUE(receiver.open()) << m_log.dump();

    unsigned char buffer[16];
    in_addr from = ip("1.2.3.4");
    unsigned int fromPort = 1234U;
    unsigned int length = 77U;
    EXPECT_EQ(UDPReceive::NOTHING, receiver.receive(buffer, sizeof(buffer), length, from, fromPort));
    EXPECT_EQ(77U, length);

    EXPECT_EQ("1.2.3.4", dotted(from));
    EXPECT_EQ(1234U, fromPort);
    receiver.close();
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

TEST_F(UDPReaderWriterTest, ReadNeverWritesPastItsLength) {
    CUDPReaderWriter sender(wxT("127.0.0.57"), GATEWAY_PORT);
    CUDPReaderWriter receiver(wxT("127.0.0.57"), GATEWAY_PORT + 1U);
    ASSERT_TRUE(sender.open()) << m_log.dump();
    ASSERT_TRUE(receiver.open()) << m_log.dump();

    const std::vector<unsigned char> data = pattern(56U);
    ASSERT_TRUE(sender.write(data.data(), 56U, ip("127.0.0.57"), GATEWAY_PORT + 1U));

    std::vector<unsigned char> buffer(16U, 0xAAU);
    in_addr from;
    unsigned int fromPort = 0U;
    ASSERT_EQ(8, readWithin(receiver, buffer.data(), 8U, from, fromPort)) << m_log.dump();

    EXPECT_EQ(std::vector<unsigned char>(data.begin(), data.begin() + 8),
              std::vector<unsigned char>(buffer.begin(), buffer.begin() + 8));
    EXPECT_EQ(std::vector<unsigned char>(8U, 0xAAU),
              std::vector<unsigned char>(buffer.begin() + 8, buffer.end()));
    sender.close();
    receiver.close();
}

// An empty datagram is one of length 0 from its sender, not an error: a flood of them costs
// the log nothing, and what comes between and after them is read as usual.
TEST_F(UDPReaderWriterTest, EmptyDatagramsAreDatagramsOfLengthZeroWithTheirSender) {
    CUDPReaderWriter sender(wxT("127.0.35.1"), GATEWAY_PORT);
    CUDPReaderWriter receiver(wxT("127.0.35.2"), GATEWAY_PORT);
    ASSERT_TRUE(sender.open()) << m_log.dump();
    ASSERT_TRUE(receiver.open()) << m_log.dump();

    const unsigned char nothing[1] = {0U};
    const std::vector<unsigned char> data = pattern(27U);
    const unsigned int EMPTY = 200U;
    for (unsigned int i = 0U; i < EMPTY; i++) {
        EXPECT_TRUE(sender.write(nothing, 0U, ip("127.0.35.2"), GATEWAY_PORT));
        if (i == EMPTY / 2U) {
            EXPECT_TRUE(sender.write(data.data(), 27U, ip("127.0.35.2"), GATEWAY_PORT));
        }
    }
    EXPECT_TRUE(sender.write(data.data(), 27U, ip("127.0.35.2"), GATEWAY_PORT));

    std::vector<int> lengths;
    unsigned char buffer[64];
    while (lengths.size() < EMPTY + 2U) {
        in_addr from = ip("1.2.3.4");
        unsigned int fromPort = 0U;
        const int length = readWithin(receiver, buffer, sizeof(buffer), from, fromPort);
        if (length < 0)
            break;
        lengths.push_back(length);
        EXPECT_EQ("127.0.35.1", dotted(from));
        EXPECT_EQ(GATEWAY_PORT, fromPort);
    }
    ASSERT_EQ(EMPTY + 2U, lengths.size()) << m_log.dump();
    std::vector<int> expected(EMPTY + 2U, 0);
    expected[EMPTY / 2U + 1U] = 27;
    expected.back() = 27;
    EXPECT_EQ(expected, lengths);
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
    sender.close();
    receiver.close();
}

// A socket that keeps failing (here: closed under its owner) gives one line, not one per
// try, and a later line after the period says how many were held back.
TEST_F(UDPReaderWriterTest, ReceiveErrorsReachTheLogOnceAMinute) {
    CUDPReaderWriter socket(wxT("127.0.35.3"), GATEWAY_PORT);
    ASSERT_TRUE(socket.open()) << m_log.dump();
    socket.close();

    unsigned char buffer[16];
    for (int i = 0; i < 5000; i++) {
        in_addr from;
        unsigned int fromPort = 0U;
        unsigned int length = 0U;
        ASSERT_EQ(UDPReceive::FAILED, socket.receive(buffer, sizeof(buffer), length, from, fromPort));
    }
    EXPECT_EQ(1U, m_log.records().size()) << m_log.dump();
    EXPECT_TRUE(
        m_log.has(wxLOG_Error, "Error returned from UDP select (port: 40000), err: " + std::to_string(EBADF)))
        << m_log.dump();
}

TEST_F(UDPReaderWriterTest, SendErrorsNameTheDestinationAndTheReason) {
    const unsigned char data[56] = {0U};

    CUDPReaderWriter unbound;
    EXPECT_FALSE(unbound.write(data, sizeof(data), ip("127.0.0.59"), GATEWAY_PORT));
    EXPECT_TRUE(
        m_log.has(wxLOG_Error, "Cannot send to 127.0.0.59 port 40000: " + std::string(::strerror(EBADF))))
        << m_log.dump();

    // The destination's port, not the socket's own.
    m_log.clear();
    CUDPReaderWriter bound(wxT("127.0.0.59"), 40123U);
    EXPECT_FALSE(bound.write(data, sizeof(data), ip("127.0.0.59"), 40124U));
    EXPECT_TRUE(
        m_log.has(wxLOG_Error, "Cannot send to 127.0.0.59 port 40124: " + std::string(::strerror(EBADF))))
        << m_log.dump();
}

TEST_F(UDPReaderWriterTest, SendErrorsAreReportedOnceUntilTheReportIsReset) {
    const unsigned char data[56] = {0U};
    CUDPReaderWriter unbound;

    for (int i = 0; i < 25; i++)
        EXPECT_FALSE(unbound.write(data, sizeof(data), ip("127.0.0.59"), GATEWAY_PORT));
    EXPECT_EQ(m_log.records().size(), 1U) << m_log.dump();

    unbound.resetErrorReport();
    EXPECT_FALSE(unbound.write(data, sizeof(data), ip("127.0.0.59"), GATEWAY_PORT));
    EXPECT_EQ(m_log.count("Cannot send to 127.0.0.59 port 40000: "), 2U) << m_log.dump();
}

TEST_F(UDPReaderWriterTest, NothingIsEverSentToTheNoAddressValue) {
    const unsigned char data[56] = {0U};
    CUDPReaderWriter socket;
    ASSERT_TRUE(socket.open()) << m_log.dump();

    EXPECT_FALSE(socket.write(data, sizeof(data), ip("255.255.255.255"), GATEWAY_PORT));
    EXPECT_TRUE(m_log.has(wxLOG_Error, "Cannot send to 255.255.255.255 port 40000: " +
                                           std::string(::strerror(EDESTADDRREQ))))
        << m_log.dump();
    socket.close();
}

TEST_F(UDPReaderWriterTest, ResolveIsLookupWithoutAMessage) {
    in_addr address = ip("1.2.3.4");
    EXPECT_TRUE(CUDPReaderWriter::resolve(wxT("127.0.0.57"), address));
    EXPECT_EQ("127.0.0.57", dotted(address));

    EXPECT_FALSE(CUDPReaderWriter::resolve(wxT("256.256.256.256"), address));
    EXPECT_EQ(INADDR_NONE, address.s_addr);
    EXPECT_FALSE(CUDPReaderWriter::resolve(wxEmptyString, address));
    EXPECT_TRUE(m_log.records().empty()) << m_log.dump();
}

TEST_F(UDPReaderWriterTest, OversizedDatagramIsASendError) {
    CUDPReaderWriter socket;
    ASSERT_TRUE(socket.open()) << m_log.dump();

    const std::vector<unsigned char> data(70000U, 0U);
    EXPECT_FALSE(socket.write(data.data(), 70000U, ip("127.0.0.59"), GATEWAY_PORT));
    EXPECT_TRUE(
        m_log.has(wxLOG_Error, "Cannot send to 127.0.0.59 port 40000: " + std::string(::strerror(EMSGSIZE))))
        << m_log.dump();
    socket.close();
}

TEST_F(UDPReaderWriterTest, ReadWithoutAnOpenSocketIsAnError) {
    unsigned char buffer[16];
    in_addr from = ip("1.2.3.4");
    unsigned int fromPort = 1234U;

    CUDPReaderWriter never(wxT("127.0.0.59"), GATEWAY_PORT);
    unsigned int length = 77U;
    EXPECT_EQ(UDPReceive::FAILED, never.receive(buffer, sizeof(buffer), length, from, fromPort));
    EXPECT_TRUE(m_log.has(wxLOG_Error, "Error returned from UDP select (port: 40000), err: 9"))
        << m_log.dump();

    m_log.clear();
    CUDPReaderWriter closed;
    ASSERT_TRUE(closed.open());
    closed.close();
    EXPECT_EQ(UDPReceive::FAILED, closed.receive(buffer, sizeof(buffer), length, from, fromPort));
    EXPECT_TRUE(m_log.has(wxLOG_Error, "Error returned from UDP select (port: 0), err: 9")) << m_log.dump();

    EXPECT_EQ("1.2.3.4", dotted(from));
    EXPECT_EQ(1234U, fromPort);
    EXPECT_EQ(77U, length);
}

TEST_F(UDPReaderWriterTest, DescriptorOwnership) {
    const std::set<int> before = openDescriptors();

    {
        CUDPReaderWriter socket;
        ASSERT_TRUE(socket.open());
        ASSERT_TRUE(socket.open());
        // The second open replaced the first socket instead of leaking it.
        EXPECT_EQ(before.size() + 1U, openDescriptors().size());
        socket.close();
        EXPECT_EQ(before, openDescriptors());
        // A second close must not touch a descriptor number that may belong to someone else now.
        const int other = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        socket.close();
        EXPECT_NE(-1, ::fcntl(other, F_GETFD)) << "an unrelated descriptor was closed";
        ::close(other);
    }

    // Destruction without close leaves the socket to its owner.
    {
        CUDPReaderWriter socket;
        ASSERT_TRUE(socket.open());
    }
    const int leftOpen = newDescriptor(before);
    EXPECT_GE(leftOpen, 0);
    if (leftOpen >= 0)
        ::close(leftOpen);
}

} // namespace
