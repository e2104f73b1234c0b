// SPDX-License-Identifier: GPL-2.0-or-later
// A loopback G2 receiver for tests: binds its own 127.0.0.x address on the gateway port
// (close-on-exec, see TestSocket), collects every datagram with its arrival time on a
// background thread, and groups what arrived into streams by stream id. The arrival time is the kernel's,
// where the socket gives it (SO_TIMESTAMPNS): on loopback that is the moment the sender wrote the datagram,
// whatever held up the receiving thread. Otherwise it is the time the thread read the datagram, never earlier
// than the kernel's.
#ifndef VESPERON_TESTS_SUPPORT_G2RECEIVER_H
#define VESPERON_TESTS_SUPPORT_G2RECEIVER_H

#include "support/LoopbackSocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct Datagram {
    std::vector<uint8_t> bytes;
    TestClock::time_point when;
};

struct ReceivedFrame {
    uint8_t seq;               // sequence byte, end flag included
    std::vector<uint8_t> data; // 12 bytes: 9 AMBE, 3 slow data
    TestClock::time_point when;
    bool isEnd() const { return (seq & 0x40U) != 0U; }
};

// Everything that arrived with one stream id, up to and including its end frame.
struct ReceivedStream {
    uint16_t id = 0U;
    std::vector<std::vector<uint8_t>> headers; // whole 56-byte datagrams
    std::vector<ReceivedFrame> frames;
    TestClock::time_point firstHeader;
};

class G2Receiver {
public:
    explicit G2Receiver(const std::string& address, uint16_t port = 40000U);
    ~G2Receiver();
    G2Receiver(const G2Receiver&) = delete;
    G2Receiver& operator=(const G2Receiver&) = delete;

    std::vector<Datagram> datagrams() const;
    // Streams in the order their first datagram arrived.
    std::vector<ReceivedStream> streams() const;

    // Waits until at least `count` datagrams have arrived; false on timeout.
    bool waitForCount(size_t count, std::chrono::milliseconds timeout) const;
    // Waits until `count` end frames have arrived; false on timeout.
    bool waitForEnds(size_t count, std::chrono::milliseconds timeout) const;
    // Waits until nothing has arrived for `quiet`; false when `timeout` passes first.
    bool waitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const;

    void clear();

    // Whether arrival times are the kernel's.
    bool kernelTimestamps() const { return m_kernelTimestamps; }

private:
    int m_fd;
    bool m_kernelTimestamps;
    std::atomic<bool> m_stop;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<Datagram> m_datagrams;
    TestClock::time_point m_last;
    std::thread m_thread;

    void receive();
    size_t endCount() const;
};

#endif
