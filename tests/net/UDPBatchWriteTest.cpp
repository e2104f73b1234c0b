// SPDX-License-Identifier: GPL-2.0-or-later
// Batched sending: every datagram of a batch arrives whole and in order, and a datagram that
// cannot be sent stops the batch there, is reported once, and lets the caller go on after it.
#include "net/UDPReaderWriter.h"
#include "support/LogCapture.h"
#include "support/TestSocket.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

const unsigned int PORT = 40000U;

in_addr ip(const char* dotted) {
    in_addr address;
    address.s_addr = ::inet_addr(dotted);
    return address;
}

// A bound receiving socket that collects what has arrived.
class Sink {
public:
    explicit Sink(const char* address) : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in local;
        std::memset(&local, 0, sizeof(local));
        local.sin_family = AF_INET;
        local.sin_port = htons(PORT);
        local.sin_addr = ip(address);
        const int reuse = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
        if (!m_bound)
            m_error = TestSocket::bindFailure(address, PORT, errno);
    }
    ~Sink() { ::close(m_fd); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    bool bound() const { return m_bound; }
    const std::string& error() const { return m_error; }

    std::vector<std::vector<unsigned char>> drain() {
        std::vector<std::vector<unsigned char>> received;
        pollfd entry = {m_fd, POLLIN, 0};
        while (::poll(&entry, 1U, 200) > 0) {
            std::vector<unsigned char> buffer(2048U);
            const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0)
                break;
            buffer.resize(static_cast<size_t>(n));
            received.push_back(buffer);
        }
        return received;
    }

private:
    int m_fd;
    bool m_bound;
    std::string m_error;
};

std::vector<unsigned char> payload(unsigned char tag, size_t length) {
    std::vector<unsigned char> bytes(length, tag);
    bytes[0] = 'D';
    return bytes;
}

} // namespace

TEST(UDPBatchWrite, EveryDatagramArrivesWholeAndInOrder) {
    Sink sink("127.0.24.10");
    ASSERT_TRUE(sink.bound()) << sink.error();
    LogCapture log;
    CUDPReaderWriter socket;
    ASSERT_TRUE(socket.open());

    // More than one system call can carry: the batch is split and the order still holds.
    std::vector<std::vector<unsigned char>> payloads;
    for (unsigned char tag = 1U; tag <= 40U; tag++)
        payloads.push_back(payload(tag, tag % 2U == 0U ? 27U : 56U));
    std::vector<CUDPReaderWriter::Datagram> batch;
    for (const std::vector<unsigned char>& bytes : payloads)
        batch.push_back({bytes.data(), static_cast<unsigned int>(bytes.size()), ip("127.0.24.10"), PORT});

    EXPECT_EQ(40U, socket.writeBatch(batch.data(), 40U));
    EXPECT_EQ(payloads, sink.drain());
    EXPECT_TRUE(log.records().empty()) << log.dump();
    socket.close();
}

TEST(UDPBatchWrite, AFailedDatagramStopsTheBatchAndIsReportedOnce) {
    Sink sink("127.0.24.11");
    ASSERT_TRUE(sink.bound()) << sink.error();
    LogCapture log;
    CUDPReaderWriter socket;
    ASSERT_TRUE(socket.open());

    const std::vector<unsigned char> small = payload(7U, 27U);
    const std::vector<unsigned char> huge = payload(8U, 70000U);
    const struct {
        const char* what;
        CUDPReaderWriter::Datagram bad;
        const char* message;
    } cases[] = {
        {"no address",
         {small.data(), 27U, ip("255.255.255.255"), PORT},
         "Cannot send to 255.255.255.255 port 40000"},
        {"too large",
         {huge.data(), 70000U, ip("127.0.24.11"), PORT},
         "Cannot send to 127.0.24.11 port 40000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        socket.resetErrorReport();
        const CUDPReaderWriter::Datagram good = {small.data(), 27U, ip("127.0.24.11"), PORT};
        const CUDPReaderWriter::Datagram batch[] = {good, good, c.bad, good, c.bad, good};

        // Stops at the failed datagram; the caller goes on after it, as often as it fails.
        EXPECT_EQ(2U, socket.writeBatch(batch, 6U));
        EXPECT_EQ(1U, socket.writeBatch(batch + 3U, 3U));
        EXPECT_EQ(1U, socket.writeBatch(batch + 5U, 1U));
        EXPECT_EQ(4U, sink.drain().size());
        EXPECT_EQ(1U, log.count(c.message)) << log.dump();
        EXPECT_EQ(1U, log.records().size()) << log.dump();
    }
    socket.close();
}

TEST(UDPBatchWrite, AnUnopenedSocketSendsNothing) {
    LogCapture log;
    CUDPReaderWriter socket;
    const unsigned char data[27] = {'D'};
    const CUDPReaderWriter::Datagram batch[] = {{data, 27U, ip("127.0.24.12"), PORT}};
    EXPECT_EQ(0U, socket.writeBatch(batch, 1U));
    EXPECT_EQ(1U, log.count("Cannot send to 127.0.24.12 port 40000")) << log.dump();
    EXPECT_EQ(0U, socket.writeBatch(batch, 0U));
}
