// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' own G2 receiver: how it groups datagrams into streams decides what every
// end-to-end test sees, so its grouping is checked here over loopback (127.0.0.99).
#include "support/G2Receiver.h"
#include "dstar/AMBEData.h"
#include "dstar/HeaderData.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const char* const ADDRESS = "127.0.0.99";
const uint16_t GATEWAY_PORT = 40000U;

class Sender {
public:
    Sender() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        m_to.sin_family = AF_INET;
        m_to.sin_port = htons(GATEWAY_PORT);
        m_to.sin_addr.s_addr = ::inet_addr(ADDRESS);
    }
    ~Sender() { ::close(m_fd); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    void header(unsigned int id) {
        CHeaderData header;
        header.setId(id);
        unsigned char bytes[56U];
        send(bytes, header.getG2Data(bytes, sizeof(bytes), true));
    }

    void frame(unsigned int id, unsigned int seq, bool end) {
        CAMBEData frame;
        frame.setId(id);
        frame.setSeq(seq);
        frame.setEnd(end);
        unsigned char bytes[27U];
        send(bytes, frame.getG2Data(bytes, sizeof(bytes)));
    }

private:
    int m_fd;
    sockaddr_in m_to = {};

    void send(const unsigned char* bytes, unsigned int length) {
        ASSERT_GT(length, 0U);
        ASSERT_EQ(::sendto(m_fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&m_to), sizeof(m_to)),
                  static_cast<ssize_t>(length));
    }
};

} // namespace

// Stream ids are random, so two transmissions may share one: an id heard again after its end
// frame is a new stream, while interleaved streams with different ids stay apart.
TEST(G2Receiver, AnIdReusedAfterItsEndStartsANewStream) {
    G2Receiver receiver(ADDRESS);
    Sender sender;
    sender.header(0x1234U);
    sender.header(0x5678U);
    sender.frame(0x1234U, 0U, false);
    sender.frame(0x5678U, 0U, false);
    sender.frame(0x1234U, 1U, true);
    sender.frame(0x5678U, 1U, true);
    sender.header(0x1234U);
    sender.frame(0x1234U, 0U, true);
    ASSERT_TRUE(receiver.waitForEnds(3U, 5s));

    const std::vector<ReceivedStream> streams = receiver.streams();
    ASSERT_EQ(streams.size(), 3U);
    const uint16_t ids[] = {0x1234U, 0x5678U, 0x1234U};
    const size_t frames[] = {2U, 2U, 1U};
    for (size_t i = 0U; i < streams.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(streams[i].id, ids[i]);
        EXPECT_EQ(streams[i].headers.size(), 1U);
        EXPECT_EQ(streams[i].frames.size(), frames[i]);
        EXPECT_TRUE(streams[i].frames.back().isEnd());
    }
}
