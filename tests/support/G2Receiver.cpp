// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/G2Receiver.h"

#include "support/TestSocket.h"

#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const size_t G2_HEADER_LENGTH = 56U;
const size_t G2_VOICE_LENGTH = 27U;
const size_t G2_ID_OFFSET = 12U;
const size_t G2_SEQ_OFFSET = 14U;
const size_t G2_DATA_OFFSET = 15U;
const size_t G2_DATA_LENGTH = 12U;

bool isVoice(const std::vector<uint8_t>& bytes) {
    return bytes.size() == G2_VOICE_LENGTH && bytes[4] == 0x20U;
}
bool isHeader(const std::vector<uint8_t>& bytes) {
    return bytes.size() == G2_HEADER_LENGTH && bytes[4] == 0x10U;
}
uint16_t streamId(const std::vector<uint8_t>& bytes) {
    return static_cast<uint16_t>((bytes[G2_ID_OFFSET] << 8) | bytes[G2_ID_OFFSET + 1U]);
}

} // namespace

G2Receiver::G2Receiver(const std::string& address, uint16_t port)
    : m_fd(-1), m_kernelTimestamps(false), m_stop(false), m_mutex(), m_arrived(), m_datagrams(),
      m_last(TestClock::now()), m_thread() {
    m_fd = TestSocket::openUdp(address, port);
    const int size = 4 * 1024 * 1024;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    const int on = 1;
    m_kernelTimestamps = ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on)) == 0;

    m_thread = std::thread(&G2Receiver::receive, this);
}

G2Receiver::~G2Receiver() {
    m_stop.store(true);
    m_thread.join();
    ::close(m_fd);
}

void G2Receiver::receive() {
    while (!m_stop.load()) {
        pollfd pfd = {m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0)
            continue;

        uint8_t buffer[2048];
        TestClock::time_point when;
        const ssize_t n = receiveStamped(m_fd, buffer, sizeof(buffer), nullptr, when);
        if (n < 0)
            continue;

        std::lock_guard<std::mutex> lock(m_mutex);
        m_datagrams.push_back({std::vector<uint8_t>(buffer, buffer + n), when});
        m_last = TestClock::now();
        m_arrived.notify_all();
    }
}

std::vector<Datagram> G2Receiver::datagrams() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_datagrams;
}

std::vector<ReceivedStream> G2Receiver::streams() const {
    std::vector<ReceivedStream> streams;
    std::map<uint16_t, size_t> byId;

    for (const Datagram& datagram : datagrams()) {
        if (!isHeader(datagram.bytes) && !isVoice(datagram.bytes))
            continue;

        // Ids are random 16-bit numbers, so a later transmission may draw one already
        // heard: an id seen again after its stream's end frame starts a new stream.
        const uint16_t id = streamId(datagram.bytes);
        const auto open = byId.find(id);
        if (open == byId.end() ||
            (!streams[open->second].frames.empty() && streams[open->second].frames.back().isEnd())) {
            byId[id] = streams.size();
            streams.push_back(ReceivedStream());
            streams.back().id = id;
            streams.back().firstHeader = datagram.when;
        }
        ReceivedStream& stream = streams[byId[id]];

        if (isHeader(datagram.bytes)) {
            stream.headers.push_back(datagram.bytes);
        } else {
            ReceivedFrame frame;
            frame.seq = datagram.bytes[G2_SEQ_OFFSET];
            frame.data.assign(datagram.bytes.begin() + G2_DATA_OFFSET,
                              datagram.bytes.begin() + G2_DATA_OFFSET + G2_DATA_LENGTH);
            frame.when = datagram.when;
            stream.frames.push_back(frame);
        }
    }

    return streams;
}

size_t G2Receiver::endCount() const {
    size_t n = 0U;
    for (const Datagram& datagram : m_datagrams) {
        if (isVoice(datagram.bytes) && (datagram.bytes[G2_SEQ_OFFSET] & 0x40U) != 0U)
            n++;
    }
    return n;
}

bool G2Receiver::waitForCount(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [&] { return m_datagrams.size() >= count; });
}

bool G2Receiver::waitForEnds(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [&] { return endCount() >= count; });
}

bool G2Receiver::waitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const {
    const TestClock::time_point deadline = TestClock::now() + timeout;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (TestClock::now() - m_last >= quiet)
                return true;
        }
        if (TestClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void G2Receiver::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_datagrams.clear();
}
