// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/monitor/MonitorLoop.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {
volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) {
    CMonitorLoop::requestStop();
}

// Larger than any UDP datagram, so that every datagram is seen at its true length.
const unsigned int RECEIVE_BUFFER_LENGTH = 65536U;
// After a failed read, before the next: an error that persists is not read in a busy loop.
const unsigned long ERROR_PAUSE_MS = 1UL;
const double MS_PER_SECOND = 1000.0;
// Receiving that has failed for this long, with no datagram in between, is given up.
const double PERSISTENT_ERROR_MS = 1000.0;

using Clock = std::chrono::steady_clock;

double elapsedMs(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
} // namespace

CMonitorLoop::CMonitorLoop(CMonitorSocket& socket, const wxString& socketName, CMonitorReporter& reporter,
                           unsigned int seconds, const wxString& unit)
    : m_socket(socket), m_socketName(socketName), m_reporter(reporter), m_seconds(seconds), m_unit(unit) {}

void CMonitorLoop::requestStop() {
    stopRequested = 1;
}

bool CMonitorLoop::isStopRequested() {
    return stopRequested != 0;
}

void CMonitorLoop::installStopSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int CMonitorLoop::waitTimeoutMs(double nextExpiryMs, double limitMs, double nowMs) {
    double wake = nextExpiryMs;
    if (limitMs >= 0.0 && limitMs < wake)
        wake = limitMs;
    if (std::isinf(wake))
        return -1;
    if (wake <= nowMs)
        return 0;
    // Rounded up: waking a fraction of a millisecond early would only wait again.
    const double ms = std::ceil(wake - nowMs);
    return ms > static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

int CMonitorLoop::run(CMonitorMode& mode) {
    sigset_t stopSignals;
    sigset_t waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    const End end = receive(mode, &waitMask);
    ::pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);

    mode.finish();

    if (end == End::FAILED)
        return 1;
    if (end == End::TIME_UP && m_reporter.getCount() != 0U && !m_reporter.countReached()) {
        wxLogError(wxT("Only %u of %u %s arrived within %u seconds"), m_reporter.getReported(),
                   m_reporter.getCount(), m_unit, m_seconds);
        return 1;
    }
    return 0;
}

CMonitorLoop::End CMonitorLoop::receive(CMonitorMode& mode, const sigset_t* waitMask) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[RECEIVE_BUFFER_LENGTH]);
    const Clock::time_point start = Clock::now();
    const double limitMs = m_seconds != 0U ? m_seconds * MS_PER_SECOND : -1.0;
    bool inErrors = false;
    double errorsSince = 0.0;
    wxString error;

    while (stopRequested == 0 && !m_reporter.countReached()) {
        in_addr address;
        unsigned int port = 0U;
        unsigned int length = 0U;
        const MonitorReceive received =
            m_socket.receive(buffer.get(), RECEIVE_BUFFER_LENGTH, length, address, port, error);
        const double now = elapsedMs(start);
        if (received == MonitorReceive::FAILED && !inErrors) {
            wxLogError(wxT("Cannot receive on %s: %s"), m_socketName, error);
            inErrors = true;
            errorsSince = now;
        } else if (received == MonitorReceive::FAILED && now - errorsSince >= PERSISTENT_ERROR_MS) {
            return End::FAILED;
        } else if (received != MonitorReceive::FAILED) {
            inErrors = false;
        }
        if (received == MonitorReceive::DATAGRAM)
            mode.receive(buffer.get(), length, address, port, now);

        if (now >= mode.nextTick())
            mode.tick(now);
        mode.expire(now);

        if (limitMs >= 0.0 && now >= limitMs)
            return End::TIME_UP;
        if (m_reporter.countReached())
            return End::DONE;
        if (received == MonitorReceive::FAILED)
            ::wxMilliSleep(ERROR_PAUSE_MS);
        else if (received == MonitorReceive::NOTHING)
            m_socket.wait(waitTimeoutMs(std::min(mode.nextExpiry(), mode.nextTick()), limitMs, now),
                          waitMask);
    }
    return End::DONE;
}
