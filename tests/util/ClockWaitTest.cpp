// SPDX-License-Identifier: GPL-2.0-or-later
// What ends a wait of the announcer's loop: its instant, a request, input on the watched
// descriptor or the bounded time, and nothing else.
#include "util/ClockWait.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {
const int64_t NS_PER_MS = 1000000;

class Pipe {
public:
    Pipe() {
        int fds[2];
        m_ok = ::pipe2(fds, O_CLOEXEC) == 0;
        m_read = m_ok ? fds[0] : -1;
        m_write = m_ok ? fds[1] : -1;
    }
    ~Pipe() {
        if (m_ok) {
            ::close(m_read);
            ::close(m_write);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool ok() const { return m_ok; }
    int readEnd() const { return m_read; }
    void put() const { ASSERT_EQ(::write(m_write, "x", 1U), 1); }

private:
    bool m_ok;
    int m_read;
    int m_write;
};
} // namespace

TEST(ClockWait, EachCauseEndsTheWaitAndNamesItself) {
    const struct {
        const char* what;
        bool watch;
        bool input;
        bool request;
        int64_t instantMs; // after now; negative: no instant, a wait for a request only
        WAKE_CAUSE cause;
    } cases[] = {
        {"the instant", false, false, false, 30, WAKE_INSTANT},
        {"a request", false, false, true, 2000, WAKE_REQUEST},
        {"the bounded time", false, false, false, -1, WAKE_TIMEOUT},
        {"input on the watched descriptor", true, true, false, 2000, WAKE_INPUT},
        {"input without an instant", true, true, false, -1, WAKE_INPUT},
        {"a watched descriptor with nothing to read", true, false, false, 30, WAKE_INSTANT},
        {"input on a descriptor no longer watched", false, true, false, 30, WAKE_INSTANT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CClockWait wait;
        Pipe fresh;
        ASSERT_TRUE(fresh.ok());
        wait.watch(c.watch ? fresh.readEnd() : -1);
        if (c.input)
            fresh.put();
        if (c.request)
            wait.wake();
        const int64_t start = CClockWait::monotonicNs();
        const WAKE_CAUSE cause =
            c.instantMs < 0 ? wait.waitForRequest(30)
                            : wait.waitUntil(CClockWait::realtimeNs() + c.instantMs * NS_PER_MS, 2000);
        EXPECT_EQ(cause, c.cause);
        // None of them waited for the two-second bound.
        EXPECT_LT(CClockWait::monotonicNs() - start, 1500 * NS_PER_MS);
    }
}
